// The window's browser behind Debian's squid when the proxy's address in
// the environment carries the login: the browser is answered with it, no
// dialog comes, and the program's own requests use it as well.
#include "app/album_handlers.h"
#include "app/browser_network.h"
#include "app/main_window.h"
#include "catalogue/configuration.h"
#include "platform/http_request.h"
#include "tests/support/debian_servers.h"
#include "tests/support/gui_testing.h"
#include "tests/support/loopback_server.h"

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using testing_support::WaitUntil;

const char* const Marker = "album page through the proxy";
testing_support::Squid* g_squid = nullptr;
testing_support::LoopbackServer* g_site = nullptr;

std::string SiteUrl(const std::string& path) { return "http://page.album.test:" + std::to_string(g_site->Port()) + path; }

TEST(ProxyLoginInAddress, IsGivenToTheBrowserWithoutAskingAndServesTheDownloads) {
  ASSERT_TRUE(g_squid && g_squid->Running()) << (g_squid ? g_squid->Problem() : "no squid");
  int asked = 0;
  app::SetProxyLoginPrompt([&](QWidget*, const QString&) -> std::optional<app::ProxyLogin> {
    ++asked;
    return std::nullopt;
  });
  const catalogue::Configuration config = catalogue::DemoConfiguration(1);
  app::MainWindow window(config, app::AlbumHandlers(config));
  auto* view = window.ControlAs<QWebEngineView>("超文本浏览框1");
  ASSERT_NE(nullptr, view);

  QSignalSpy finished(view->page(), &QWebEnginePage::loadFinished);
  view->load(QUrl(QString::fromStdString(SiteUrl("/page"))));
  ASSERT_TRUE(WaitUntil([&] { return finished.count() > 0; }));
  QString text;
  view->page()->toPlainText([&](const QString& plain) { text = plain; });
  ASSERT_TRUE(WaitUntil([&] { return !text.isEmpty(); }));
  EXPECT_TRUE(text.contains(QString::fromUtf8(Marker))) << text.toStdString();
  EXPECT_EQ(0, asked);

  platform::HttpRequest object;
  object.Open("GET", SiteUrl("/photo.jpg"), false);
  object.Send(std::string());
  EXPECT_EQ(200, object.Status());
  EXPECT_TRUE(g_squid->WaitForLogged("alice HIER_DIRECT")) << g_squid->AccessLog();
  app::SetProxyLoginPrompt({});
}

} // namespace

int main(int argc, char** argv) {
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
  options.user = "alice";
  options.password = "s3cret:word";
  testing_support::Squid squid(options);
  g_site = &site;
  g_squid = &squid;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
  // The password percent-encoded, as an address must carry a ":".
  setenv("http_proxy", ("http://alice:s3cret%3Aword@127.0.0.1:" + std::to_string(squid.Port())).c_str(), 1);
  return testing_support::RunGuiTests(argc, argv);
}
