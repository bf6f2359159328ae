#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace download {

// The content hash the photo index keeps for each photo (64-bit FNV-1a): it
// tells a photo overwritten or damaged on disk from the one saved, fed as the
// photo streams in, so saving one costs no second read.
class ContentHash {
public:
  void Feed(const std::uint8_t* data, std::size_t size);
  std::uint64_t Value() const { return m_value; }

private:
  std::uint64_t m_value = 14695981039346656037ull;
};

// The hash of a whole file; false when it cannot be read.
bool HashFile(const std::filesystem::path& file, std::uint64_t& value);

} // namespace download
