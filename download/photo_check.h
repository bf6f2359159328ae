#pragma once

#include "platform/types.h"

#include <cstddef>
#include <cstdint>

namespace download {

using platform::ByteBuffer;

// What a photo's body shows while it streams to disk: its first bytes (a
// picture's signature, or the "<" of a web page) and whether a JPEG reached
// its end marker. Fed chunk by chunk, so nothing of the body is held.
//
// A JPEG that stops before its end marker is cut short although the reply
// delivered every byte it announced, so only the picture's own structure
// shows it: its segments are walked (their lengths skip embedded thumbnails)
// up to the end marker; whatever follows that marker does not matter. A body
// whose structure is not understood is not judged.
class PhotoCheck {
public:
  void Restart() { *this = PhotoCheck(); }
  void Feed(const std::uint8_t* data, std::size_t size);
  bool CutShortJpeg() const;
  const ByteBuffer& Head() const { return m_head; }

private:
  static constexpr std::size_t HeadSize = 64;
  enum class State { Soi0, Soi1, MarkerStart, MarkerByte, Length0, Length1, Skip, Scan, ScanMarker, Done, Unjudged };

  void Step(std::uint8_t b);
  void Marker(std::uint8_t b);

  State m_state = State::Soi0;
  std::uint8_t m_marker = 0;
  std::uint32_t m_length = 0;
  std::uint64_t m_skip = 0;
  ByteBuffer m_head;
};

// JPEG, PNG, GIF, WebP or BMP: anything else (JSON, gzip data, a plain-text
// error) is not a photo, whatever its status.
bool IsPicture(const ByteBuffer& head);

} // namespace download
