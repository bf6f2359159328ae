// Which proxy a request takes under an environment: read as the embedded
// browser engine reads it, so that both halves of the program agree.
#include "platform/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Environment = std::map<std::string, std::string>;

platform::ProxyRoute RouteFor(const std::string& url, const Environment& environment) {
  return platform::ProxyFor(url, [&](const char* name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

TEST(ProxyRoute, TheEnvironmentNamesTheProxyAsTheBrowserReadsIt) {
  struct Case {
    const char* what;
    std::string url;
    Environment environment;
    std::string proxy;  // empty: direct
    std::string user = {};
    std::string password = {};
  };
  const Case cases[] = {
      {"nothing set: direct", "http://photo.163.com/", {}, ""},
      {"http_proxy for http", "http://photo.163.com/", {{"http_proxy", "http://10.0.0.1:3128"}}, "http://10.0.0.1:3128"},
      {"without a scheme it is an http proxy", "http://photo.163.com/", {{"http_proxy", "10.0.0.1:3128"}},
       "http://10.0.0.1:3128"},
      {"the upper-case name when the lower-case one is not set", "http://photo.163.com/",
       {{"HTTP_PROXY", "http://10.0.0.2:8080"}}, "http://10.0.0.2:8080"},
      {"the lower-case name first", "http://photo.163.com/",
       {{"http_proxy", "http://10.0.0.1:3128"}, {"HTTP_PROXY", "http://10.0.0.2:8080"}}, "http://10.0.0.1:3128"},
      {"https_proxy for https", "https://photo.163.com/", {{"https_proxy", "http://10.0.0.3:3128"}},
       "http://10.0.0.3:3128"},
      {"http_proxy does not serve https", "https://photo.163.com/", {{"http_proxy", "http://10.0.0.1:3128"}}, ""},
      {"all_proxy before the scheme's own", "http://photo.163.com/",
       {{"all_proxy", "socks5://10.0.0.4:1080"}, {"http_proxy", "http://10.0.0.1:3128"}}, "socks5://10.0.0.4:1080"},
      {"ALL_PROXY serves https too", "https://photo.163.com/", {{"ALL_PROXY", "http://10.0.0.4:3128"}},
       "http://10.0.0.4:3128"},
      {"an empty value is no proxy", "http://photo.163.com/", {{"http_proxy", ""}}, ""},
      {"credentials in the address, percent-decoded", "http://photo.163.com/",
       {{"http_proxy", "http://al%40ce:p%3As%20s@10.0.0.1:3128/"}}, "http://10.0.0.1:3128", "al@ce", "p:s s"},
      {"a user without a password", "http://photo.163.com/", {{"http_proxy", "bob@10.0.0.1:3128"}},
       "http://10.0.0.1:3128", "bob", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::ProxyRoute route = RouteFor(c.url, c.environment);
    EXPECT_EQ(c.proxy, route.proxy);
    EXPECT_EQ(c.user, route.user);
    EXPECT_EQ(c.password, route.password);
  }
}

TEST(ProxyRoute, NoProxyAndLoopbackGoDirect) {
  struct Case {
    const char* what;
    std::string url;
    std::string noProxy;
    bool direct;
  };
  const Case cases[] = {
      {"a host not named", "http://photo.163.com/", "example.org", false},
      {"the host itself", "http://photo.163.com/", "photo.163.com", true},
      {"a domain by suffix", "http://img1.ph.126.net/x.jpg", "126.net", true},
      {"a domain with a leading dot", "http://img1.ph.126.net/x.jpg", ".ph.126.net", true},
      {"a domain with a wildcard", "http://img1.ph.126.net/x.jpg", "*.126.net", true},
      {"a list with blanks and semicolons", "http://img1.ph.126.net/", "example.org ; 126.net", true},
      {"upper case in the list", "http://photo.163.com/", "PHOTO.163.COM", true},
      {"every host", "http://photo.163.com/", "*", true},
      {"the right port", "http://photo.163.com:8080/", "photo.163.com:8080", true},
      {"another port", "http://photo.163.com/", "photo.163.com:8080", false},
      {"an address range", "http://10.1.2.3/", "10.0.0.0/8", true},
      {"outside the range", "http://11.1.2.3/", "10.0.0.0/8", false},
      {"<local> takes a name without a dot", "http://intranet/", "<local>", true},
      {"<local> leaves a dotted name", "http://photo.163.com/", "<local>", false},
      {"localhost always", "http://localhost:18163/", "", true},
      {"a name under localhost always", "http://photo.localhost:18163/", "", true},
      {"127.0.0.0/8 always", "http://127.0.0.2:18163/", "", true},
      {"::1 always", "http://[::1]:18163/", "", true},
      {"unless the list takes loopback back", "http://127.0.0.1:18163/", "<-loopback>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Environment environment{{"http_proxy", "http://10.9.9.9:3128"}, {"no_proxy", c.noProxy}};
    EXPECT_EQ(c.direct, RouteFor(c.url, environment).Direct());
  }
  // NO_PROXY is read when no_proxy is not set.
  EXPECT_TRUE(RouteFor("http://photo.163.com/", {{"http_proxy", "http://10.9.9.9:3128"}, {"NO_PROXY", "163.com"}})
                  .Direct());
}

TEST(ProxyRoute, ARedirectsHostIsJudgedByTheSameListInLibcurlsForm) {
  const platform::ProxyRoute route =
      RouteFor("http://photo.163.com/", {{"http_proxy", "http://10.9.9.9:3128"}, {"no_proxy", "*.126.net;intranet:80"}});
  EXPECT_EQ(".126.net,intranet,localhost,127.0.0.0/8,::1,169.254.0.0/16", route.noProxy);
}

} // namespace
