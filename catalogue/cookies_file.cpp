/*
 * Reads and writes the tab-separated cookies text format, and picks out the cookies a page script
 * could see. ParseCookiesFile cuts the text into lines and each line into fields with Fields, then
 * checks the two flag fields with Flag and the expiry with Number. Each line ends up as a kept
 * cookie, an unreadable line number or one more expired count. CookiesFileText writes cookies back
 * in the same field order and restores the HttpOnly prefix. DocumentCookieFor filters a cookie
 * list through DomainMatches and PathMatches for one address and joins what is left as name=value
 * pairs.
 */
#include "catalogue/cookies_file.h"

#include "web/text.h"
#include "web/url.h"

#include <charconv>

namespace catalogue {
namespace {

// Because this prefix also starts with "#", ParseCookiesFile tests for it before its comment test.
constexpr std::string_view HttpOnlyPrefix = "#HttpOnly_";

// Cuts at every tab and keeps empty fields. "a\t\tb" gives three fields with an empty middle one,
// and a line with no tab gives one field, so the count check in ParseCookiesFile sees exactly how
// many tabs the line has.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return fields;
}

// Accepts "true" or "false" in any letter case. On any other text it leaves value untouched and
// returns false.
bool Flag(std::string_view field, bool& value) {
  const std::string lower = web::LowerAscii(field);
  if (lower == "true") {
    value = true;
  } else if (lower == "false") {
    value = false;
  } else {
    return false;
  }
  return true;
}

// The whole field must be a base-ten integer. "12x", an empty field and a value out of range for
// long long all fail, while a leading "-" is read.
bool Number(std::string_view field, long long& value) {
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size();
}

// Without a leading dot or the include-subdomains flag, only the exact host matches, case-blind.
// With either, "a.example.org" matches domain ".example.org". "badexample.org" does not, because
// the compared suffix carries the dot.
bool DomainMatches(const platform::StoredCookie& cookie, std::string_view host) {
  std::string_view domain = cookie.domain;
  const bool dotted = domain.starts_with('.');
  if (dotted) domain.remove_prefix(1);
  const std::string lowerHost = web::LowerAscii(host);
  const std::string lowerDomain = web::LowerAscii(domain);
  if (lowerHost == lowerDomain) return true;
  return (dotted || cookie.includeSubdomains) && lowerHost.size() > lowerDomain.size() &&
         lowerHost.ends_with("." + lowerDomain);
}

// Matches on whole path segments. Cookie path "/album" matches "/album" and "/album/1" but not
// "/albums"; an empty path or "/" matches every path.
bool PathMatches(std::string_view cookiePath, std::string_view path) {
  if (cookiePath.empty() || cookiePath == "/") return true;
  if (!path.starts_with(cookiePath)) return false;
  return path.size() == cookiePath.size() || cookiePath.ends_with('/') || path[cookiePath.size()] == '/';
}

} // namespace

CookiesFile ParseCookiesFile(std::string_view text, long long now) {
  CookiesFile file;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line needs no trailing newline, and the counter still counts comment and blank
    // lines, so each reported number is the line as an editor shows it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    platform::StoredCookie cookie;
    if (line.starts_with(HttpOnlyPrefix)) {
      cookie.httpOnly = true;
      line.remove_prefix(HttpOnlyPrefix.size());
    } else if (line.starts_with('#') || line.find_first_not_of(" \t") == std::string_view::npos) {
      continue;
    }
    const std::vector<std::string_view> fields = Fields(line);
    long long expires = 0;
    // Domain and name must be non-empty, while path and value may be empty.
    const bool readable =
        fields.size() == 7 && !fields[0].empty() && !fields[5].empty() && Flag(fields[1], cookie.includeSubdomains) &&
        Flag(fields[3], cookie.secure) && Number(fields[4], expires);
    if (!readable) {
      file.unreadableLines.push_back(number);
      continue;
    }
    cookie.domain = fields[0];
    cookie.path = fields[2].empty() ? std::string("/") : std::string(fields[2]);
    cookie.expires = expires;
    cookie.name = fields[5];
    cookie.value = fields[6];
    // An expiry of 0 or less is never treated as expired; only a positive expiry before now is
    // counted and dropped.
    if (cookie.expires > 0 && cookie.expires < now) {
      ++file.expired;
      continue;
    }
    file.cookies.push_back(std::move(cookie));
  }
  return file;
}

// The flags are written as "TRUE" and "FALSE", which Flag reads back in any case.
std::string CookiesFileText(const std::vector<platform::StoredCookie>& cookies) {
  std::string text = "# Netscape HTTP Cookie File\n# The signed-in session of the album downloader: keep it to yourself.\n\n";
  for (const platform::StoredCookie& cookie : cookies) {
    text += (cookie.httpOnly ? std::string(HttpOnlyPrefix) : std::string()) + cookie.domain + "\t" +
            (cookie.includeSubdomains ? "TRUE" : "FALSE") + "\t" + cookie.path + "\t" +
            (cookie.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(cookie.expires) + "\t" + cookie.name + "\t" +
            cookie.value + "\n";
  }
  return text;
}

// Only an address starting with "https:", in any letter case, lets secure cookies through. An
// address with no path is matched as "/", and matches are joined in list order with "; ".
std::string DocumentCookieFor(const std::vector<platform::StoredCookie>& cookies, std::string_view address) {
  const std::string host = web::HostOfUrl(address);
  const bool secure = web::LowerAscii(address.substr(0, 6)) == "https:";
  std::string path = web::PathOfUrl(address);
  if (path.empty()) path = "/";
  std::string joined;
  for (const platform::StoredCookie& cookie : cookies) {
    if (cookie.httpOnly || (cookie.secure && !secure) || !DomainMatches(cookie, host) ||
        !PathMatches(cookie.path, path)) {
      continue;
    }
    if (!joined.empty()) joined += "; ";
    joined += cookie.name + "=" + cookie.value;
  }
  return joined;
}

} // namespace catalogue
