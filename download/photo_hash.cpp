/*
 * Computes the photo content hash incrementally. Feed folds bytes into the running value, so a
 * file can be hashed piece by piece. HashFile reads a whole file in 256 KiB pieces at growing
 * offsets and feeds each piece in turn.
 */
#include "download/photo_hash.h"

#include "platform/files.h"

#include <vector>

namespace download {

void ContentHash::Feed(const std::uint8_t* data, std::size_t size) {
  std::uint64_t value = m_value;
  for (std::size_t i = 0; i < size; ++i) {
    value ^= data[i];
    value *= 1099511628211ull;
  }
  m_value = value;
}

bool HashFile(const std::filesystem::path& file, std::uint64_t& value) {
  const int fd = platform::OpenFile(file, platform::OpenMode::Read);
  if (fd < 0) return false;
  ContentHash hash;
  std::vector<std::uint8_t> buffer(256 * 1024);
  std::uint64_t offset = 0;
  bool whole = true;
  for (;;) {
    const long long got = platform::ReadAt(fd, buffer.data(), buffer.size(), offset);
    if (got <= 0) {
      // Zero means end of file; a negative read leaves the hash partial and makes the result
      // false.
      whole = got == 0;
      break;
    }
    hash.Feed(buffer.data(), static_cast<std::size_t>(got));
    offset += static_cast<std::uint64_t>(got);
  }
  platform::CloseFile(fd);
  value = hash.Value();
  return whole;
}

} // namespace download
