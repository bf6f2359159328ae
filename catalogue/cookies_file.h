#pragma once

#include "platform/cookie_store.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

// A Netscape cookies.txt file, as browsers' export tools and curl write it:
// one cookie a line, seven fields apart by tabs (domain, include subdomains,
// path, secure, expiry, name, value); "#HttpOnly_" before the domain marks an
// HttpOnly cookie; other lines starting with "#" and blank lines are
// comments. A UTF-8 byte-order mark and CR LF line ends are accepted.
struct CookiesFile {
  std::vector<platform::StoredCookie> cookies;  // expired ones left out
  std::vector<int> unreadableLines;             // line numbers from 1
  int expired = 0;
};

CookiesFile ParseCookiesFile(std::string_view text, long long now);

// The same format, for a session exported from the window.
std::string CookiesFileText(const std::vector<platform::StoredCookie>& cookies);

// The cookies a script on the page at address would see in document.cookie:
// not HttpOnly, not secure on plain http, the page's host within the
// cookie's domain and its path under the cookie's path. "a=1; b=2".
std::string DocumentCookieFor(const std::vector<platform::StoredCookie>& cookies, std::string_view address);

} // namespace catalogue
