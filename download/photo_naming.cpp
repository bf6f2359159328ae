/*
 * Names saved photos index_number.jpg. PhotoNameRandom draws numbers from 1 to RandomLimit by
 * reseeding a one-step linear generator from the millisecond tick plus a running offset. NamePhoto
 * moves the temporary file to the first number not yet taken, first by random draws, then by
 * counting up.
 */
#include "download/photo_naming.h"

#include "platform/files.h"

#include <chrono>
#include <string>

namespace download {
namespace {

std::uint32_t TickCount() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

int PhotoNameRandom::Next() { return NextAt(TickCount()); }

int PhotoNameRandom::NextAt(std::uint32_t tickCount) {
  const std::uint32_t seed = tickCount + m_offset;
  // The offset grows by 100 to 355 each draw, so a second draw in the same millisecond starts from
  // another seed.
  m_offset += 100 + (seed & 0xFFu);
  // The C runtime's generator: one step from the seed.
  const std::uint32_t next = seed * 214013u + 2531011u;
  const int value = static_cast<int>((next >> 16) & 0x7FFFu);
  // Fifteen bits give 0 to 32767; modulo 2000 plus 1 gives 1 to 2000.
  return 1 + value % RandomLimit;
}

std::filesystem::path NamePhoto(const std::filesystem::path& temporary, const std::filesystem::path& folder, int index,
                                PhotoNameRandom& random, std::filesystem::path& lastTried) {
  constexpr int RandomTries = 64;
  auto tryNumber = [&](int number) -> int {
    lastTried = folder / (std::to_string(index) + "_" + std::to_string(number) + ".jpg");
    return platform::MoveToNewName(temporary, lastTried);
  };
  for (int attempt = 0; attempt < RandomTries; ++attempt) {
    const int result = tryNumber(random.Next());
    if (result == platform::WriteDone) return lastTried;
    // A write failure, as opposed to a taken name, stops naming at once with an empty path.
    if (result == platform::WriteFailed) return {};
  }
  for (int number = 1; number <= RandomLimit; ++number) {
    const int result = tryNumber(number);
    if (result == platform::WriteDone) return lastTried;
    if (result == platform::WriteFailed) return {};
  }
  return {};
}

} // namespace download
