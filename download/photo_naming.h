#pragma once

#include <cstdint>
#include <filesystem>

namespace download {

inline constexpr int RandomLimit = 2000;

// The random part of photo file names, 1 to 2000, reseeded from the clock
// before every draw with a running offset, so that two draws in the same
// millisecond differ.
class PhotoNameRandom {
public:
  int Next();
  // Reseeds from a given tick count (tests).
  int NextAt(std::uint32_t tickCount);

private:
  std::uint32_t m_offset = 0;
};

// Gives a checked temporary file its index_random.jpg name in folder under a
// number no file there has yet; when the random draws keep hitting taken
// names, the free numbers are tried in order. The move never replaces a
// file. Returns the path, empty when no name could be taken; lastTried is
// the last name tried.
std::filesystem::path NamePhoto(const std::filesystem::path& temporary, const std::filesystem::path& folder, int index,
                                PhotoNameRandom& random, std::filesystem::path& lastTried);

} // namespace download
