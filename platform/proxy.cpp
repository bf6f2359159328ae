/*
 * Decides from proxy environment variables whether a URL goes through a proxy and which one, and
 * keeps process-wide proxy credentials behind a mutex. ProxyFor parses the URL into a Target,
 * takes all_proxy or else the scheme's own variable, and splits it into a ProxyRoute. It then
 * walks the no_proxy entries; a match, or a loopback host while "<-loopback>" is absent, gives the
 * empty route, which means direct. Otherwise the route carries a libcurl no-proxy list built from
 * the same entries. SystemProxyFor runs this against the process environment.
 */
#include "platform/proxy.h"

#include "platform/ascii.h"

#include <curl/curl.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::mutex g_credentialsMutex;
ProxyCredentials g_credentials;

struct Target {
  std::string scheme;
  std::string host;  // lower case, an IPv6 address without brackets
  int port = 0;
};

std::optional<Target> TargetOf(std::string_view url) {
  CURLU* parser = curl_url();
  if (!parser) return std::nullopt;
  std::optional<Target> target;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(parser, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(parser, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parser, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parser, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    target = Target{LowerAscii(scheme), LowerAscii(host), std::atoi(port)};
    std::string& name = target->host;
    // "[::1]" becomes "::1", the form BypassOf also leaves no_proxy entries in.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parser);
  return target;
}

// The variable as the browser engine reads it: the name as given, and only
// when that is not set at all, its upper-case form.
std::optional<std::string> Variable(const EnvironmentLookup& environment, std::string_view lowerName) {
  const std::string lower(lowerName);
  // The upper-case name is looked up only when the lower-case one is unset (nullopt).
  if (auto value = environment(lower.c_str())) return value;
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return environment(upper.c_str());
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "a%3Ab" becomes "a:b"; a "%" not followed by two hex digits is kept as it stands.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// A proxy address split into the address libcurl is given and the
// credentials written in it; an empty proxy when there is no host.
ProxyRoute RouteOf(std::string_view value) {
  ProxyRoute route;
  std::string text = Trimmed(value);
  // A value with no scheme is taken as http.
  std::string scheme = "http";
  if (const std::size_t at = text.find("://"); at != std::string::npos) {
    scheme = LowerAscii(text.substr(0, at));
    text.erase(0, at + 3);
  }
  text = text.substr(0, text.find_first_of("/?#"));
  if (const std::size_t at = text.rfind('@'); at != std::string::npos) {
    const std::string userInfo = text.substr(0, at);
    text.erase(0, at + 1);
    const std::size_t colon = userInfo.find(':');
    route.user = PercentDecoded(userInfo.substr(0, colon));
    if (colon != std::string::npos) route.password = PercentDecoded(userInfo.substr(colon + 1));
  }
  // No host, or only a port such as ":8080", gives the empty route, which callers treat as direct.
  if (text.empty() || text.front() == ':') return {};
  route.proxy = scheme + "://" + text;
  return route;
}

std::optional<std::uint32_t> Ipv4Of(std::string_view text) {
  std::uint32_t address = 0;
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    std::size_t digits = 0;
    std::uint32_t part = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
      part = part * 10 + static_cast<std::uint32_t>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || part > 255) return std::nullopt;
    address = (address << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != text.size()) return std::nullopt;
  return address;
}

// "a.b.c.d" or "a.b.c.d/n" taking host; nullopt when the entry is no range.
std::optional<bool> InIpv4Range(std::string_view entry, std::string_view host) {
  const std::size_t slash = entry.find('/');
  const auto base = Ipv4Of(entry.substr(0, slash));
  if (!base) return std::nullopt;
  int bits = 32;
  if (slash != std::string_view::npos) {
    const std::string length(entry.substr(slash + 1));
    if (length.empty() || length.size() > 2 || length.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    bits = std::atoi(length.c_str());
    if (bits > 32) return std::nullopt;
  }
  const auto address = Ipv4Of(host);
  if (!address) return false;
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (*address & mask) == (*base & mask);
}

bool IsLoopbackOrLinkLocal(const std::string& host) {
  if (host == "localhost" || host.ends_with(".localhost") || host == "::1") return true;
  // The top octet is compared with 127 and the top two octets with 0xA9FE.
  if (const auto address = Ipv4Of(host)) return (*address >> 24) == 127 || (*address >> 16) == 0xA9FE;
  return false;
}

struct Bypass {
  std::string host;  // a suffix; "*" for every host
  int port = 0;      // 0: any port
};

// Splits at commas and semicolons, trims, lowercases and drops empties: " A.com ;; b.com" gives
// {"a.com", "b.com"}.
std::vector<std::string> Entries(std::string_view list) {
  std::vector<std::string> entries;
  std::size_t i = 0;
  while (i <= list.size()) {
    const std::size_t end = list.find_first_of(",;", i);
    const std::string entry = LowerAscii(Trimmed(list.substr(i, end == std::string_view::npos ? end : end - i)));
    if (!entry.empty()) entries.push_back(entry);
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  return entries;
}

// An entry as host (or range) and port, its scheme dropped.
Bypass BypassOf(std::string entry) {
  Bypass bypass;
  // The scheme is dropped and plays no part in matching.
  if (const std::size_t at = entry.find("://"); at != std::string::npos) entry.erase(0, at + 3);
  if (!entry.empty() && entry.front() == '[') {
    const std::size_t close = entry.find(']');
    if (close != std::string::npos) {
      // "[::1]:8080" gives host "::1" and port 8080; a port that is not a number reads as 0,
      // meaning any port.
      if (close + 2 < entry.size() && entry[close + 1] == ':') bypass.port = std::atoi(entry.c_str() + close + 2);
      entry = entry.substr(1, close - 1);
    }
  } else if (const std::size_t colon = entry.rfind(':');
             colon != std::string::npos && entry.find(':') == colon && entry.find('/') == std::string::npos) {
    bypass.port = std::atoi(entry.c_str() + colon + 1);
    entry.erase(colon);
  }
  bypass.host = entry;
  return bypass;
}

// Tests in order: port, "*", "<local>" (a host with neither dot nor colon), IPv4 range, exact
// IPv6, then suffix.
bool Matches(const Bypass& bypass, const Target& target) {
  if (bypass.port != 0 && bypass.port != target.port) return false;
  const std::string& pattern = bypass.host;
  if (pattern == "*") return true;
  if (pattern == "<local>") {
    return target.host.find('.') == std::string::npos && target.host.find(':') == std::string::npos;
  }
  if (const auto inRange = InIpv4Range(pattern, target.host)) return *inRange;
  if (pattern.find(':') != std::string::npos) return pattern == target.host;  // an IPv6 address
  // Suffix matching: "*.example.com", ".example.com" and "example.com" all
  // take any host that ends so.
  std::string_view suffix = pattern;
  while (!suffix.empty() && suffix.front() == '*') suffix.remove_prefix(1);
  // A pattern made only of "*" takes every host.
  if (suffix.empty()) return true;
  if (target.host.ends_with(suffix)) return true;
  // ".example.com" also takes example.com itself.
  return suffix.front() == '.' && target.host == suffix.substr(1);
}

// The list for libcurl, which matches whole domain labels and knows no
// ports, "<local>" or wildcards: the nearest it can take.
std::string CurlNoProxy(const std::vector<std::string>& entries, bool loopbackDirect) {
  std::string list;
  const auto add = [&list](std::string_view entry) {
    if (!list.empty()) list += ',';
    list += entry;
  };
  for (const std::string& entry : entries) {
    const Bypass bypass = BypassOf(entry);
    std::string_view host = bypass.host;
    if (host.starts_with("<")) continue;
    while (host.starts_with("*")) host.remove_prefix(1);
    if (!host.empty()) add(host);
  }
  if (loopbackDirect) {
    for (const char* entry : {"localhost", "127.0.0.0/8", "::1", "169.254.0.0/16"}) add(entry);
  }
  return list;
}

} // namespace

ProxyRoute ProxyFor(std::string_view url, const EnvironmentLookup& environment) {
  const std::optional<Target> target = TargetOf(url);
  if (!target) return {};
  std::optional<std::string> value = Variable(environment, "all_proxy");
  // An all_proxy that is unset or has no host falls back to the target's scheme, such as
  // https_proxy for an https URL.
  if (!value || RouteOf(*value).Direct()) value = Variable(environment, target->scheme + "_proxy");
  if (!value) return {};
  ProxyRoute route = RouteOf(*value);
  if (route.Direct()) return {};

  const std::vector<std::string> entries = Entries(Variable(environment, "no_proxy").value_or(""));
  bool loopbackDirect = true;
  for (const std::string& entry : entries) {
    // Anywhere in the list, this entry turns off the loopback rule; it is never matched as a host.
    if (entry == "<-loopback>") {
      loopbackDirect = false;
      continue;
    }
    if (Matches(BypassOf(entry), *target)) return {};
  }
  if (loopbackDirect && IsLoopbackOrLinkLocal(target->host)) return {};
  // The list goes with the route for libcurl to apply itself.
  route.noProxy = CurlNoProxy(entries, loopbackDirect);
  return route;
}

ProxyRoute SystemProxyFor(std::string_view url) {
  return ProxyFor(url, [](const char* name) -> std::optional<std::string> {
    // A variable that is set but empty gives an empty string, not nullopt.
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
  });
}

void SetProxyCredentials(std::string user, std::string password) {
  std::lock_guard lock(g_credentialsMutex);
  g_credentials = {std::move(user), std::move(password)};
}

// Returns a copy made under the lock, so the caller's value is unaffected by a later
// SetProxyCredentials.
ProxyCredentials GivenProxyCredentials() {
  std::lock_guard lock(g_credentialsMutex);
  return g_credentials;
}

} // namespace platform
