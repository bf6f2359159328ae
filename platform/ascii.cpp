/*
 * Folds ASCII letters to lowercase one byte at a time, leaving every other byte as it is, and
 * checks that text is a non-empty HTTP token.
 */
#include "platform/ascii.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsTokenByte(unsigned char c) { return c > 0x20 && c < 0x7F && !std::strchr("()<>@,;:\\\"/[]?={}", c); }

bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsTokenByte(c); });
}

} // namespace platform
