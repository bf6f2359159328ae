// The program behind a proxy, against Debian's squid on loopback: the
// stand-in service goes by names only squid's hosts file knows
// (photo.album.test, img1.album.test, ...), so a listing or a photo that
// arrives came through squid, and one that went direct finds no such host.
#include "catalogue/cookies_file.h"
#include "cli/orlio.h"
#include "engine/engine.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/cookie_store.h"
#include "platform/proxy.h"
#include "platform/transfer.h"
#include "tests/support/files_testing.h"
#include "tests/support/service_fixture.h"
#include "tests/support/debian_servers.h"
#include "web/failure.h"
#include "web/paced_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironment;
using testing_support::Squid;

// Every service host ends in this domain; SquidOptions maps its names to loopback only in squid's
// hosts file, and the no_proxy case names the same domain to force the direct route.
constexpr const char* Domain = "album.test";
// The only account in squid's password file when SquidOptions asks for a login; the run-time
// credentials case gives it as well.
constexpr const char* User = "alice";
// The password contains '@' and ':', which delimit the user part of a URL, so the withLogin case
// only passes if the escaped form reaches squid as this password.
constexpr const char* Password = "p@ss:w0rd";
// The same, as written inside a proxy's address.
constexpr const char* PasswordInAddress = "p%40ss%3Aw0rd";

// Gathers every log line of both the listing and the run into one string, with no separator added,
// so a failing assertion can print what the engine reported.
class Quiet final : public engine::ListingEvents, public engine::RunEvents {
public:
  void LogLine(std::string_view utf8) override { log += utf8; }
  std::string log;
};

// Every proxy variable the browser engine reads, cleared for the test and
// given back after it.
class CleanProxyEnvironment {
public:
  // Each ScopedEnvironment built with nullopt unsets its variable and restores it when destroyed,
  // which happens with the fixture.
  CleanProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"}) {
      m_cleared.push_back(std::make_unique<ScopedEnvironment>(name, std::nullopt));
    }
  }

private:
  std::vector<std::unique_ptr<ScopedEnvironment>> m_cleared;
};

class BehindProxy : public testing::Test {
protected:
  // Builds a configuration whose every host is an album.test name on the service's port, so only
  // squid can resolve it; then signs in "demo" and plants its session and info cookies as the
  // browser would.
  BehindProxy() {
    service.SetDomain(Domain);
    port = service.Start();
    const std::string p = std::to_string(port);
    config = catalogue::Configuration{
        "http://photo.album.test:" + p + "/", ".photo.album.test", "cover1.album.test:" + p,
        "cover2.album.test:" + p, "img1.album.test:" + p, "img2.album.test:" + p,
        "http://maker.album.test:" + p + "/version", "http://maker.album.test:" + p + "/",
        "http://maker.album.test:" + p + "/chat"};
    // Cleared before adding, so cookies left by an earlier test cannot mix with this sign-in.
    platform::CookieStore::Instance().Clear();
    const album_service::SessionCookies cookies = service.SignIn("demo");
    testing_support::AddBrowserCookie("photo.album.test", cookies.session, true);
    testing_support::AddBrowserCookie("photo.album.test", cookies.info, false);
    session = engine::Session(cookies.info);
    // Shrinks paced waits to a hundredth so runs finish quickly; the destructor puts the scale
    // back to 1.0.
    web::SetPacedWaitScale(0.01);
    // Emptied here and in the destructor so credentials from one test never reach the next.
    platform::SetProxyCredentials({}, {});
  }
  ~BehindProxy() override {
    // Drops the thread's kept connections first, so none to squid or the service outlives the
    // test.
    platform::transfer::CloseThreadConnections();
    platform::SetProxyCredentials({}, {});
    service.Stop();
    platform::CookieStore::Instance().Clear();
    web::SetPacedWaitScale(1.0);
  }

  // The hosts file must name every host in config, plus "demo.photo"; a request for a missing name
  // fails at squid. For example "img1" becomes img1.album.test mapped to 127.0.0.1. Giving a user
  // makes squid demand Basic login.
  static Squid::Options SquidOptions(bool askForLogin) {
    Squid::Options options;
    for (const char* name : {"photo", "demo.photo", "img1", "img2", "cover1", "cover2", "maker"}) {
      options.hosts[std::string(name) + "." + Domain] = "127.0.0.1";
    }
    if (askForLogin) {
      options.user = User;
      options.password = Password;
    }
    return options;
  }

  // How many requests for the service squid carried.
  static std::size_t Carried(const Squid& squid) {
    const std::string log = squid.AccessLog();
    std::size_t count = 0;
    // Counts occurrences, not lines: each search resumes one character past the previous hit.
    for (std::size_t at = log.find(".album.test"); at != std::string::npos; at = log.find(".album.test", at + 1)) ++count;
    return count;
  }

  std::string Home() const { return config.AlbumSiteRoot + "demo/"; }

  engine::Listing List() { return engine::ListAlbums(config, Home(), session, {}, events); }

  // The first album (西湖春游, six photos) downloaded into a folder of its own.
  engine::RunResult DownloadFirstAlbum(const engine::Listing& listing) {
    engine::RunOptions options;
    options.account = "demo";
    // The folder path is captured by value and returned for every album of the run; files land in
    // its "demo" subfolder, where the other tests read them back.
    options.saveRootForNextAlbum = [root = m_folder.Path()] { return root; };
    engine::RunControl control;
    return engine::DownloadRun(config, {listing.albums.at(0)}, options, session, control, events);
  }

  // Declared first, so the proxy variables are cleared before the service starts and restored only
  // after every other member is gone.
  CleanProxyEnvironment clean;
  album_service::AlbumService service{album_service::DemoData()};
  int port = 0;
  catalogue::Configuration config;
  engine::Session session;
  // One object serves as both listing and run events, so events.log holds the whole test's output.
  Quiet events;
  testing_support::TemporaryFolder m_folder{"proxy"};
};

TEST_F(BehindProxy, TheListingAndThePhotosGoThroughTheSystemsProxy) {
  Squid squid(SquidOptions(false));
  ASSERT_TRUE(squid.Running()) << squid.Problem();
  const ScopedEnvironment proxy("http_proxy", squid.Address());

  // Five albums can only arrive through squid, since no other resolver knows photo.album.test.
  const engine::Listing listing = List();
  ASSERT_FALSE(listing.Failed()) << events.log;
  ASSERT_EQ(5u, listing.albums.size());
  const engine::RunResult run = DownloadFirstAlbum(listing);
  EXPECT_EQ(6, run.saved) << events.log;
  EXPECT_EQ(0, run.failed);

  // Squid names each address it carried: the home page, the album list
  // script, the photo list and the photos.
  const std::string p = std::to_string(port);
  // The img1 address ends at "/", so any photo from that host satisfies it. WaitForLogged polls
  // the log for up to 20 seconds rather than reading it once.
  for (const std::string& address :
       {"http://photo.album.test:" + p + "/demo/", "http://photo.album.test:" + p + "/albums/demo.js",
        "http://photo.album.test:" + p + "/list/demo/1001.js", "http://img1.album.test:" + p + "/"}) {
    SCOPED_TRACE(address);
    EXPECT_TRUE(squid.WaitForLogged(address)) << squid.AccessLog();
  }
}

TEST_F(BehindProxy, TheEnvironmentDecidesTheRouteAsTheBrowserReadsIt) {
  Squid squid(SquidOptions(false));
  ASSERT_TRUE(squid.Running()) << squid.Problem();
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> variables;
    bool throughProxy;
  };
  const Case cases[] = {
      {"no proxy configured: direct, where no such host is found", {}, false},
      {"the upper-case name", {{"HTTP_PROXY", squid.Address()}}, true},
      {"all_proxy for every scheme", {{"all_proxy", squid.Address()}}, true},
      {"a proxy for https alone leaves http direct", {{"https_proxy", squid.Address()}}, false},
      {"no_proxy names the domain", {{"http_proxy", squid.Address()}, {"no_proxy", "localhost,album.test"}}, false},
      {"no_proxy names another domain", {{"http_proxy", squid.Address()}, {"NO_PROXY", "example.org"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<ScopedEnvironment>> set;
    // Variables are set for this case only and unset again when set is destroyed at the end of the
    // iteration.
    for (const auto& [name, value] : c.variables) set.push_back(std::make_unique<ScopedEnvironment>(name, value));
    // Taken before listing, so a direct case can show squid carried nothing new.
    const std::size_t logged = Carried(squid);
    const engine::Listing listing = List();
    // Closing the kept connections makes the next case choose its route from its own variables,
    // not reuse this case's connection.
    platform::transfer::CloseThreadConnections();
    if (c.throughProxy) {
      EXPECT_FALSE(listing.Failed()) << events.log;
      EXPECT_EQ(5u, listing.albums.size());
    } else {
      // Going direct, the home page request meets no such host and fails as Refused.
      EXPECT_EQ(engine::ListingFailure::HomePage, listing.failure);
      EXPECT_EQ(platform::transfer::Failure::Refused, listing.detail.transfer);
      EXPECT_EQ(logged, Carried(squid)) << squid.AccessLog();
    }
  }
}

TEST_F(BehindProxy, AProxyThatAsksForALoginGetsTheOneGivenOrSaysItWantsOne) {
  Squid squid(SquidOptions(true));
  ASSERT_TRUE(squid.Running()) << squid.Problem();
  // Embeds the escaped password; wrongLogin below uses the right user with a wrong password.
  const std::string withLogin =
      "http://" + std::string(User) + ":" + PasswordInAddress + "@127.0.0.1:" + std::to_string(squid.Port());
  const std::string wrongLogin = "http://" + std::string(User) + ":nope@127.0.0.1:" + std::to_string(squid.Port());
  struct Case {
    const char* what;
    std::string proxy;
    std::optional<platform::ProxyCredentials> given;  // as the window's dialog gives them
    bool works;
  };
  const Case cases[] = {
      {"the user and password written in the proxy's address", withLogin, std::nullopt, true},
      {"no credentials anywhere", squid.Address(), std::nullopt, false},
      {"a wrong password in the address", wrongLogin, std::nullopt, false},
      {"credentials given at run time", squid.Address(), platform::ProxyCredentials{User, Password}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedEnvironment proxy("http_proxy", c.proxy);
    // Set on every case, empty when none are given, so credentials from an earlier case cannot
    // leak into a failing one.
    platform::SetProxyCredentials(c.given ? c.given->user : "", c.given ? c.given->password : "");
    // Removes the previous working case's files, so the next working case saves all six anew.
    fs::remove_all(m_folder.Path() / "demo");
    const engine::Listing listing = List();
    platform::transfer::CloseThreadConnections();
    if (!c.works) {
      EXPECT_EQ(engine::ListingFailure::HomePage, listing.failure);
      EXPECT_EQ(platform::transfer::Failure::ProxyLogin, listing.detail.transfer);
      // Said so, in words a user understands, not as a bare status.
      EXPECT_NE(std::string::npos, platform::GbkToUtf8(web::FailureWords(listing.detail)).find("代理服务器要求登录"));
      EXPECT_NE(std::string::npos, events.log.find("代理服务器要求登录")) << events.log;
      continue;
    }
    ASSERT_FALSE(listing.Failed()) << events.log;
    const engine::RunResult run = DownloadFirstAlbum(listing);
    EXPECT_EQ(6, run.saved) << events.log;
    // In squid's native log format the user name precedes the hierarchy code, so this text shows a
    // request carried under this login and sent straight to the origin.
    EXPECT_TRUE(squid.WaitForLogged(std::string(User) + " HIER_DIRECT")) << squid.AccessLog();
  }
}

TEST_F(BehindProxy, AnAlbumRefusedByTheProxyIsListedWithTheReason) {
  Squid squid(SquidOptions(true));
  ASSERT_TRUE(squid.Running()) << squid.Problem();
  const ScopedEnvironment proxy("http_proxy", squid.Address());
  // Credentials serve the listing only; they are emptied before the download.
  platform::SetProxyCredentials(User, Password);
  const engine::Listing listing = List();
  ASSERT_FALSE(listing.Failed()) << events.log;
  // The credentials stop serving half-way: the run says why the album failed.
  platform::SetProxyCredentials({}, {});
  const engine::RunResult run = DownloadFirstAlbum(listing);
  EXPECT_EQ(0, run.saved);
  ASSERT_EQ(1u, run.failures.size());
  EXPECT_EQ(platform::transfer::Failure::ProxyLogin, run.failures.front().failure.transfer);
  EXPECT_NE(std::string::npos, events.log.find("照片列表获取失败（状态码 0，代理服务器要求登录")) << events.log;
  // The failure list is written into the account's subfolder of the save root.
  const std::string list = testing_support::ReadBytes(m_folder.Path() / "demo" / platform::PathOfUtf8("下载失败列表.txt"));
  EXPECT_NE(std::string::npos, list.find("代理服务器要求登录")) << list;
}

TEST_F(BehindProxy, TheCommandLineListsThroughTheProxyToo) {
  Squid squid(SquidOptions(false));
  ASSERT_TRUE(squid.Running()) << squid.Problem();
  const ScopedEnvironment proxy("HTTP_PROXY", squid.Address());
  const fs::path cookies = m_folder.Path() / "cookies.txt";
  {
    // Writes the store's cookies to a file, then empties the store, so the command line can only
    // be signed in through -C.
    std::vector<platform::StoredCookie> stored = platform::CookieStore::Instance().All();
    std::ofstream(cookies, std::ios::binary) << catalogue::CookiesFileText(stored);
  }
  platform::CookieStore::Instance().Clear();
  std::string out, err;
  cli::Console console;
  console.out = [&](std::string_view text) { out += text; };
  console.err = [&](std::string_view text) { err += text; };
  // Never set, so the command runs to completion.
  std::atomic<bool> interrupted{false};
  const int code = cli::Run({"list", Home(), "-C", platform::Utf8OfPath(cookies)}, config, console, interrupted);
  EXPECT_EQ(cli::ExitOk, code) << err;
  // Expects one tab-separated line per album: id, photo count, "open", title.
  EXPECT_NE(std::string::npos, out.find("1001\t6\topen\t西湖春游\n")) << out;
  EXPECT_TRUE(squid.WaitForLogged("http://photo.album.test:" + std::to_string(port) + "/albums/demo.js"))
      << squid.AccessLog();
}

} // namespace
