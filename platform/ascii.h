#pragma once

#include <string>
#include <string_view>

// Protocol text (header names, schemes, cookie domains) is ASCII: these fold
// byte by byte. Text of the code page folds with web::LowerAscii instead,
// which steps over double-byte characters.
namespace platform {

std::string LowerAscii(std::string_view text);

// A token of the HTTP grammar: printable ASCII without separators.
bool IsTokenByte(unsigned char c);
bool IsToken(std::string_view text);

} // namespace platform
