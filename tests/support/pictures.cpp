/*
 * Builds the decoder the in-memory drawing surface uses. The returned function runs the bytes
 * through the service's JPEG decoder and repacks each RGB triple as one opaque pixel. It gives
 * nothing when either size comes back non-positive.
 */
#include "tests/support/pictures.h"

#include "tools/album-service/jpeg_maker.h"

#include <string>

namespace testing_support {

model::PictureDecoder TestPictureDecoder() {
  return [](const platform::ByteBuffer& bytes) -> std::optional<model::Picture> {
    const album_service::DecodedJpeg decoded =
        album_service::DecodeJpeg(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (decoded.width <= 0 || decoded.height <= 0) return std::nullopt;
    model::Picture picture;
    picture.width = decoded.width;
    picture.height = decoded.height;
    picture.pixels.reserve(decoded.rgb.size() / 3);
    for (std::size_t i = 0; i + 2 < decoded.rgb.size(); i += 3) {
      // Alpha 0xFF, then red, green and blue bytes, so 10, 20, 30 becomes 0xFF0A141E. A trailing
      // partial triple is dropped by the loop bound.
      picture.pixels.push_back(0xFF000000u | std::uint32_t{decoded.rgb[i]} << 16 | std::uint32_t{decoded.rgb[i + 1]} << 8 |
                               decoded.rgb[i + 2]);
    }
    return picture;
  };
}

} // namespace testing_support
