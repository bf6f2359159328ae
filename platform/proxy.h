#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Which proxy the program's own requests take when their caller names none:
// the one the embedded browser takes, so that a network that lets traffic
// out only through a proxy serves the listing and the photos as it serves
// the sign-in. On Linux the browser engine reads the proxy environment
// variables; they are read here the same way.
namespace platform {

struct ProxyRoute {
  std::string proxy;  // "scheme://host:port" without a user part; empty: direct
  // The user and password written in the proxy's address, percent-decoded.
  std::string user;
  std::string password;
  // The no-proxy list as libcurl takes it, for the hosts a redirect leads to.
  std::string noProxy;

  bool Direct() const { return proxy.empty(); }
};

// The value of an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The route for a request to url under the given environment. As the
// browser engine does: all_proxy, else <scheme>_proxy (each name lower case
// first, then upper case); a value without a scheme is an http proxy; the
// entries of no_proxy (separated by "," or ";") match a host by suffix
// ("example.com" and ".example.com" both take "www.example.com"), an IP
// address or range ("10.0.0.0/8"), "host:port", "<local>" (a name without a
// dot) and "*" (every host). Loopback and link-local hosts (localhost,
// *.localhost, 127.0.0.0/8, ::1, 169.254.0.0/16) always go direct unless the
// list holds "<-loopback>".
ProxyRoute ProxyFor(std::string_view url, const EnvironmentLookup& environment);
// The same under the process's own environment.
ProxyRoute SystemProxyFor(std::string_view url);

// Credentials for the system's proxy when its address carries none: the
// answer the user gave when the browser's proxy asked for them serves the
// program's own requests too, for the rest of the run. Empty user: none.
struct ProxyCredentials {
  std::string user;
  std::string password;
};
void SetProxyCredentials(std::string user, std::string password);
ProxyCredentials GivenProxyCredentials();

} // namespace platform
