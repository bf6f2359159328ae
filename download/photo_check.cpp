/*
 * Judges a photo body as it streams, without holding it. PhotoCheck keeps the first 64 bytes for
 * IsPicture and walks a JPEG's marker structure. Its state carries over between Feed calls, so a
 * segment or marker may straddle chunks. Feed handles the bulk states itself (skipping a segment's
 * payload, searching scan data for 0xFF) and passes every other byte to Step, which calls Marker
 * for a marker code.
 */
#include "download/photo_check.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace download {
namespace {

bool StartsWith(const ByteBuffer& head, std::initializer_list<std::uint8_t> signature, std::size_t at = 0) {
  if (head.size() < at + signature.size()) return false;
  return std::equal(signature.begin(), signature.end(), head.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

void PhotoCheck::Feed(const std::uint8_t* data, std::size_t size) {
  // Tops the head up to 64 bytes: with 50 held and a 30-byte chunk, 14 are kept.
  const std::size_t keep = std::min(size, HeadSize - std::min(HeadSize, m_head.size()));
  m_head.insert(m_head.end(), data, data + keep);
  std::size_t i = 0;
  // Once Done or Unjudged, the rest of the body is not looked at.
  while (i < size && m_state != State::Done && m_state != State::Unjudged) {
    if (m_state == State::Skip) {
      // With 1000 bytes left to skip and 300 in the chunk, 300 are taken and 700 wait for the next
      // chunk.
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_skip, size - i));
      i += take;
      m_skip -= take;
      // After the SOS header (0xDA), entropy-coded data follows instead of a marker.
      if (m_skip == 0) m_state = m_marker == 0xDA ? State::Scan : State::MarkerStart;
      continue;
    }
    if (m_state == State::Scan) {
      // memchr, not a byte loop: the scan data is nearly all of a photo.
      const void* mark = std::memchr(data + i, 0xFF, size - i);
      // No 0xFF remains in this chunk, so all of it is scan data and the state stays Scan.
      if (!mark) return;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - data) + 1;
      m_state = State::ScanMarker;
      continue;
    }
    Step(data[i++]);
  }
}

// A JPEG whose start was seen but which reached neither its end marker nor an unjudged state. A
// body ending mid-scan gives true; an empty body (still Soi0) and a non-JPEG (Unjudged) give
// false.
bool PhotoCheck::CutShortJpeg() const {
  return m_state != State::Done && m_state != State::Unjudged && m_state != State::Soi0 && m_state != State::Soi1;
}

void PhotoCheck::Step(std::uint8_t b) {
  switch (m_state) {
  case State::Soi0: m_state = b == 0xFF ? State::Soi1 : State::Unjudged; break;
  case State::Soi1: m_state = b == 0xD8 ? State::MarkerStart : State::Unjudged; break;
  case State::MarkerStart: m_state = b == 0xFF ? State::MarkerByte : State::Unjudged; break;
  case State::MarkerByte: Marker(b); break;
  case State::Length0:
    // The big-endian length counts its own two bytes.
    m_length = static_cast<std::uint32_t>(b) << 8;
    m_state = State::Length1;
    break;
  case State::Length1:
    m_length |= b;
    // A length below 2 cannot even cover itself, so the body is not judged.
    if (m_length < 2) {
      m_state = State::Unjudged;
      break;
    }
    m_skip = m_length - 2;
    // A length of exactly 2 means an empty payload.
    m_state = m_skip > 0 ? State::Skip : (m_marker == 0xDA ? State::Scan : State::MarkerStart);
    break;
  case State::ScanMarker:
    // Stuffed FF 00 and restart markers belong to the scan data.
    if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
      m_state = State::Scan;
    } else if (b != 0xFF) {
      Marker(b);
    }
    break;
  default: break;
  }
}

void PhotoCheck::Marker(std::uint8_t b) {
  if (b == 0xFF) return;  // fill bytes
  if (b == 0xD9) {
    m_state = State::Done;
  } else if (b == 0x01 || (b >= 0xD0 && b <= 0xD7)) {
    m_state = State::MarkerStart;
  } else if (b == 0x00 || b == 0xD8) {
    m_state = State::Unjudged;
  } else {
    m_marker = b;
    m_state = State::Length0;
  }
}

// For WebP, bytes 4 to 7 hold a size, so "WEBP" is matched at offset 8. A head shorter than a
// signature fails that signature.
bool IsPicture(const ByteBuffer& head) {
  return StartsWith(head, {0xFF, 0xD8, 0xFF}) || StartsWith(head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) ||
         StartsWith(head, {'G', 'I', 'F', '8'}) ||
         (StartsWith(head, {'R', 'I', 'F', 'F'}) && StartsWith(head, {'W', 'E', 'B', 'P'}, 8)) ||
         StartsWith(head, {'B', 'M'});
}

} // namespace download
