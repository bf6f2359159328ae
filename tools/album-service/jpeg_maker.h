#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace album_service {

// A real, decodable JPEG of the given size: a colour gradient with rings and
// a little grain, all derived from the seed, so the same inputs always give
// the same bytes. The grain keeps large pictures large on the wire (a
// 4000 x 3000 picture is a few megabytes). Empty on failure.
std::string GenerateJpeg(int width, int height, std::uint32_t seed, int quality = 85);

// A JPEG decoded: its size and its pixels, three bytes (R, G, B) each, row
// after row. Empty (0 x 0) when the bytes are not a whole JPEG.
struct DecodedJpeg {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
DecodedJpeg DecodeJpeg(const std::string& bytes);

// The size a JPEG's header states, without decoding it; false when the bytes
// do not start a JPEG.
bool JpegSize(const std::string& bytes, int* width, int* height);

} // namespace album_service
