// The window's browser behind Debian's squid asking for a login, and facing
// openssl's TLS server with certificates of a local authority: its answers
// come from the same proxy setting and the same trusted store as the
// program's own requests, and a login given once serves both.
#include "app/album_handlers.h"
#include "app/browser_network.h"
#include "app/main_window.h"
#include "catalogue/configuration.h"
#include "platform/http_request.h"
#include "platform/proxy.h"
#include "platform/trust.h"
#include "tests/support/debian_servers.h"
#include "tests/support/files_testing.h"
#include "tests/support/gui_testing.h"
#include "tests/support/loopback_server.h"

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testing_support::WaitUntil;

// The login the proxy demands. The prompt hands it over in the first test, and the proxy's access
// log is checked for the user name.
constexpr const char* User = "alice";
constexpr const char* Password = "secret";
// Served in the site's page body. Finding it in the browser's text is the proof that the real page
// arrived rather than a refusal.
const char* const Marker = "album page through the proxy";

// Started before the browser engine, which reads the proxy environment once.
testing_support::Squid* g_squid = nullptr;
testing_support::LoopbackServer* g_site = nullptr;

// Only the proxy resolves this host name, so any page or photo that loads must have gone through
// the proxy.
std::string SiteUrl(const std::string& path) { return "http://page.album.test:" + std::to_string(g_site->Port()) + path; }

class BrowserNetwork : public testing::Test {
protected:
  void SetUp() override {
    // main starts the proxy before any test runs. If it did not come up, each test stops here with
    // its reported problem.
    ASSERT_TRUE(g_squid && g_squid->Running()) << (g_squid ? g_squid->Problem() : "no squid");
    m_window = std::make_unique<app::MainWindow>(catalogue::DemoConfiguration(1), app::AlbumHandlers(catalogue::DemoConfiguration(1)));
    m_view = m_window->ControlAs<QWebEngineView>("超文本浏览框1");
    ASSERT_NE(nullptr, m_view);
  }
  void TearDown() override {
    // Clears the prompt and the given proxy credentials, so that a login from one test does not
    // serve the next.
    app::SetProxyLoginPrompt({});
    platform::SetProxyCredentials({}, {});
    m_window.reset();
  }

  // Loads the address and gives the page's text once it has loaded.
  QString Load(const QString& address) {
    QSignalSpy finished(m_view->page(), &QWebEnginePage::loadFinished);
    m_view->load(QUrl(address));
    // loadFinished is emitted for failed loads too, so the text read afterwards may be the proxy's
    // refusal.
    EXPECT_TRUE(WaitUntil([&] { return finished.count() > 0; })) << address.toStdString();
    QString text;
    bool read = false;
    // toPlainText answers through a callback. The read flag, not the text, is what says the answer
    // has arrived.
    m_view->page()->toPlainText([&](const QString& plain) {
      text = plain;
      read = true;
    });
    EXPECT_TRUE(WaitUntil([&] { return read; }));
    return text;
  }

  std::unique_ptr<app::MainWindow> m_window;
  QWebEngineView* m_view = nullptr;
};

TEST_F(BrowserNetwork, TheProxysLoginIsAskedForAndServesTheDownloadsToo) {
  int asked = 0;
  QString askedFor;
  // The first load cancels the prompt. The second load flips this so the prompt returns the
  // credentials.
  bool cancel = true;
  app::SetProxyLoginPrompt([&](QWidget*, const QString& proxyHost) -> std::optional<app::ProxyLogin> {
    ++asked;
    askedFor = proxyHost;
    if (cancel) return std::nullopt;
    return app::ProxyLogin{QString::fromUtf8(User), QString::fromUtf8(Password)};
  });

  // Cancelled: the page stays with the proxy's refusal. (The page's icon
  // may ask once more.)
  EXPECT_FALSE(Load(QString::fromStdString(SiteUrl("/page"))).contains(QString::fromUtf8(Marker)));
  EXPECT_GE(asked, 1);
  // The prompt is given the proxy's host, not the site's name.
  EXPECT_EQ(QStringLiteral("127.0.0.1"), askedFor);
  // A cancelled prompt must leave no credentials for the program's own requests.
  EXPECT_TRUE(platform::GivenProxyCredentials().user.empty());

  cancel = false;
  const int before = asked;
  EXPECT_TRUE(Load(QString::fromStdString(SiteUrl("/page"))).contains(QString::fromUtf8(Marker)));
  // The cancelled answer was not kept, so the second load has to ask again.
  EXPECT_GT(asked, before);
  // The access log names the user only when the request went out with the login.
  EXPECT_TRUE(g_squid->WaitForLogged(std::string(User) + " HIER_DIRECT")) << g_squid->AccessLog();

  // The answer serves the program's own requests for the rest of the run.
  EXPECT_EQ(User, platform::GivenProxyCredentials().user);
  // This request sets no proxy credentials of its own. It can pass the proxy only with the login
  // that the browser's prompt stored.
  platform::HttpRequest object;
  object.Open("GET", SiteUrl("/photo.jpg"), false);
  object.Send(std::string());
  EXPECT_EQ(platform::transfer::Failure::None, object.Failure());
  EXPECT_EQ(200, object.Status());
  EXPECT_TRUE(g_squid->WaitForLogged(SiteUrl("/photo.jpg"))) << g_squid->AccessLog();
}

TEST_F(BrowserNetwork, APageIsTrustedWhenItsAuthorityIsInTheStoreAndOnlyThen) {
  testing_support::TemporaryFolder temporary("browser-trust");
  const fs::path folder = temporary.Path();
  testing_support::LocalAuthority authority(folder);
  testing_support::LocalAuthority stranger(folder, "stranger");
  ASSERT_TRUE(authority.Made() && stranger.Made());
  const fs::path trusted = authority.Issue("trusted", "DNS:localhost");
  const fs::path foreign = stranger.Issue("foreign", "DNS:localhost");
  ASSERT_FALSE(trusted.empty() || foreign.empty());
  {
    // The bundle is the system's bundle followed by the local authority's certificate. The usual
    // roots stay trusted and the local one joins them.
    std::ifstream system(platform::TrustedStore().file, std::ios::binary);
    std::ifstream local(authority.Certificate(), std::ios::binary);
    std::ofstream bundle(folder / "store.crt", std::ios::binary);
    bundle << system.rdbuf() << local.rdbuf();
  }
  fs::create_directory(folder / "site");
  std::ofstream(folder / "site" / "page.html") << "<html><body>" << Marker << "</body></html>";
  // With SSL_CERT_FILE set and SSL_CERT_DIR unset, TrustedStore names this bundle alone. The
  // browser then reads the same store as the downloads.
  const testing_support::ScopedEnvironment store("SSL_CERT_FILE", (folder / "store.crt").string());
  const testing_support::ScopedEnvironment noFolder("SSL_CERT_DIR", std::nullopt);

  struct Case {
    const char* what;
    fs::path certificate;
    bool shown;
  };
  // Both certificates are issued for localhost, so the issuing authority is the only difference
  // between the two cases.
  for (const Case& c : {Case{"the local authority is in the store", trusted, true},
                        Case{"an authority the store does not hold", foreign, false}}) {
    SCOPED_TRACE(c.what);
    fs::path key = c.certificate;
    // The server's key is expected next to its certificate, under the same name with .key.
    key.replace_extension(".key");
    testing_support::OpensslServer server(folder / "site", c.certificate, key);
    ASSERT_TRUE(server.Running()) << server.Problem();
    const QString page = Load(QStringLiteral("https://localhost:%1/page.html").arg(server.Port()));
    EXPECT_EQ(c.shown, page.contains(QString::fromUtf8(Marker))) << page.toStdString();
  }
}

} // namespace

int main(int argc, char** argv) {
  // A site under a name only squid resolves, behind squid asking for a login.
  testing_support::LoopbackServer site;
  site.On("/page", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string("<html><body>") + Marker + "</body></html>", "text/html; charset=utf-8");
  });
  site.On("/photo.jpg", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("photo", "image/jpeg");
  });
  site.Start();
  testing_support::Squid::Options options;
  options.hosts["page.album.test"] = "127.0.0.1";
  options.user = User;
  options.password = Password;
  testing_support::Squid squid(options);
  g_site = &site;
  g_squid = &squid;
  // Removes every proxy variable in both cases, so that only http_proxy below names a proxy and no
  // bypass list skips it.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
  // Set before the GUI tests start, because the browser engine reads the proxy environment only
  // once.
  setenv("http_proxy", squid.Address().c_str(), 1);
  return testing_support::RunGuiTests(argc, argv);
}
