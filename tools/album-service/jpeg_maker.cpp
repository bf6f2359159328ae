#include "tools/album-service/jpeg_maker.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

namespace album_service {
namespace {

// A small deterministic generator; std::mt19937 would do too, but its
// distributions are not guaranteed to give the same numbers everywhere.
std::uint32_t Mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// libjpeg reports an error by calling error_exit, which must not return: it
// jumps back to the call that set the point, instead of ending the process.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf back;
};

void JumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->back, 1); }
// Warnings are counted, not printed: a picture cut short is told by them.
void Quiet(j_common_ptr info, int level) {
  if (level < 0) ++info->err->num_warnings;
}

} // namespace

std::string GenerateJpeg(int width, int height, std::uint32_t seed, int quality) {
  if (width <= 0 || height <= 0) return {};
  const std::uint32_t a = Mix(seed * 2654435761U + 1);
  const std::uint32_t b = Mix(a);
  const std::uint32_t c = Mix(b);
  const int r0 = a & 0xFF, g0 = (a >> 8) & 0xFF, b0 = (a >> 16) & 0xFF;
  const int r1 = b & 0xFF, g1 = (b >> 8) & 0xFF, b1 = (b >> 16) & 0xFF;
  const double cx = width * (0.2 + 0.6 * ((c & 0xFF) / 255.0));
  const double cy = height * (0.2 + 0.6 * (((c >> 8) & 0xFF) / 255.0));
  const double ringSpacing = (static_cast<double>(width) + height) / (40.0 + ((c >> 16) & 0x3F));
  const double diagonal = static_cast<double>(width) + height;
  // The ring shade by whole pixels of distance from the centre: a table
  // keeps cos out of the per-pixel loop, which matters at 12 megapixels.
  std::vector<int> ringShade(static_cast<std::size_t>(diagonal) + 2);
  for (std::size_t d = 0; d < ringShade.size(); ++d)
    ringShade[d] = static_cast<int>((0.5 + 0.5 * std::cos(static_cast<double>(d) / ringSpacing)) * 48) - 24;

  jpeg_compress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpBack;
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * 3);
  if (setjmp(errors.back)) {
    jpeg_destroy_compress(&info);
    std::free(output);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &output, &outputSize);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < height; ++y) {
    const double dy = y - cy;
    for (int x = 0; x < width; ++x) {
      const double t = (x + y) / diagonal;
      const double dx = x - cx;
      const auto distance = static_cast<std::size_t>(std::sqrt(dx * dx + dy * dy));
      const int grain = static_cast<int>(Mix(seed ^ (static_cast<std::uint32_t>(y) * 65537U + x)) & 0x1F) - 16;
      const int shade = ringShade[distance] + grain;
      std::uint8_t* pixel = line.data() + static_cast<std::size_t>(x) * 3;
      pixel[0] = Clamp(static_cast<int>(r0 + (r1 - r0) * t) + shade);
      pixel[1] = Clamp(static_cast<int>(g0 + (g1 - g0) * t) + shade);
      pixel[2] = Clamp(static_cast<int>(b0 + (b1 - b0) * t) + shade);
    }
    JSAMPROW row = line.data();
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<const char*>(output), outputSize);
  jpeg_destroy_compress(&info);
  std::free(output);
  return bytes;
}

namespace {

// The JPEG's size from its header, and with pixels its decoded rows too,
// into *decoded (owned by the caller: this function, which a libjpeg error
// jumps back into, holds no object of its own with a destructor). False
// when the bytes are not a whole JPEG.
bool ReadJpegInto(const std::string& bytes, bool pixels, DecodedJpeg* decoded) {
  if (bytes.empty()) return false;
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpBack;
  errors.base.emit_message = Quiet;
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  decoded->width = static_cast<int>(info.image_width);
  decoded->height = static_cast<int>(info.image_height);
  if (pixels) {
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
    decoded->rgb.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = decoded->rgb.data() + stride * info.output_scanline;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
  }
  // A JPEG cut short decodes with a warning and grey rows: not whole.
  const bool whole = errors.base.num_warnings == 0;
  jpeg_destroy_decompress(&info);
  return whole;
}

DecodedJpeg ReadJpeg(const std::string& bytes, bool pixels) {
  DecodedJpeg decoded;
  if (!ReadJpegInto(bytes, pixels, &decoded)) return {};
  return decoded;
}

} // namespace

DecodedJpeg DecodeJpeg(const std::string& bytes) { return ReadJpeg(bytes, true); }

bool JpegSize(const std::string& bytes, int* width, int* height) {
  const DecodedJpeg header = ReadJpeg(bytes, false);
  if (header.width <= 0) return false;
  *width = header.width;
  *height = header.height;
  return true;
}

} // namespace album_service
