#include "tools/album-service/album_service.h"
#include "tools/album-service/jpeg_maker.h"
#include "tools/album-service/photo_export.h"

#include "platform/codepage.h"
#include "tests/support/gbk_testing.h"

#include <httplib.h>


#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <thread>

namespace {

using album_service::AlbumService;
using album_service::DemoData;
using album_service::Fault;
using album_service::RecordedRequest;

// Start of the album-data call target. The album id goes after "number%3A" (an escaped colon) and
// AlbumDataTail follows, so id 1003 gives "...c0-param0=number%3A1003&c0-param1=...". The escapes
// reach the server as written because Client() turns URL encoding off.
const std::string AlbumDataCall =
    "/photo/wkorvental/dwr/call/plaincall/AlbumBean.getAlbumData.dwr?callCount=1"
    "&scriptSessionId=%24%7BscriptSessionId%7D187&c0-scriptName=AlbumBean&c0-methodName=getAlbumData&c0-id=0"
    "&c0-param0=number%3A";
// Rest of the query after the album id. Its batchId is the same number that AlbumDataLeft expects
// as the first quoted argument of an answered reply.
const std::string AlbumDataTail =
    "&c0-param1=string%3A&c0-param2=string%3Afromblog&c0-param3=string%3A24881696&c0-param4=boolean%3Afalse"
    "&batchId=530377";
// Text that comes right before the photo list address in an answered album-data reply. A refused
// call lacks it entirely.
const std::string AlbumDataLeft = "dwr.engine._remoteHandleCallback('530377','0',\"";

// Returns the text between the first left and the next right after it, e.g. Between("albumUrl :
// 'x'", "albumUrl : '", "'") gives "x". It returns empty when either marker is missing, so a
// missing marker and an empty value look the same to callers.
std::string Between(const std::string& text, const std::string& left, const std::string& right) {
  const std::size_t start = text.find(left);
  if (start == std::string::npos) return {};
  // The search for right starts past the whole of left, so a closing marker that also occurs
  // inside left is not taken.
  const std::size_t end = text.find(right, start + left.size());
  if (end == std::string::npos) return {};
  return text.substr(start + left.size(), end - start - left.size());
}

// Collects every left...right span in order. Each search resumes after the previous right, so
// spans never overlap, and a final left with no right after it is dropped.
std::vector<std::string> AllBetween(const std::string& text, const std::string& left, const std::string& right) {
  std::vector<std::string> values;
  std::size_t at = 0;
  while ((at = text.find(left, at)) != std::string::npos) {
    const std::size_t end = text.find(right, at + left.size());
    if (end == std::string::npos) break;
    values.push_back(text.substr(at + left.size(), end - at - left.size()));
    // Resuming after the closing marker, not after the opening one, keeps the next search from
    // matching inside the value just taken.
    at = end + right.size();
  }
  return values;
}

// Decode failures show up as a result with width 0, which the tests below use to recognise a
// broken or foreign picture.
album_service::DecodedJpeg Decode(const std::string& bytes) { return album_service::DecodeJpeg(bytes); }

// httplib keeps headers in a multimap, so equal_range yields every Set-Cookie header in arrival
// order, not just the first.
std::vector<std::string> SetCookies(const httplib::Response& response) {
  std::vector<std::string> cookies;
  for (auto [it, end] = response.headers.equal_range("Set-Cookie"); it != end; ++it) cookies.push_back(it->second);
  return cookies;
}

// Each test gets its own service, built from DemoData when the fixture is constructed and started
// on a free port in SetUp.
class AlbumServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_port = m_service.Start();
    // Start returns the bound port, or -1 when it cannot bind (see
    // SecondServiceCannotTakeATakenPort).
    ASSERT_GT(m_port, 0);
  }

  // Builds a value such as "photo.localhost:41234". The request log shows the service keeps only
  // the part before the port as the host.
  std::string HostHeader(std::string_view host) const { return std::string(host) + ":" + std::to_string(m_port); }

  // The C library cannot resolve *.localhost, so the client dials the
  // loopback address and names the host in the header.
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", m_port);
    // With encoding off, targets such as "//photo/..." and pre-escaped queries go out byte for
    // byte.
    client.set_url_encode(false);
    // Ten seconds. SlowReplyOutlastsTheClientsPatienceOnce shortens this on its own client.
    client.set_read_timeout(10, 0);
    return client;
  }

  // cookies is sent as one Cookie header, exactly as given, e.g. "NTES_SESS=...; P_INFO=...". An
  // empty string sends no Cookie header.
  httplib::Result Get(std::string_view host, const std::string& target, const std::string& cookies = {}) const {
    httplib::Headers headers{{"Host", HostHeader(host)}};
    if (!cookies.empty()) headers.emplace("Cookie", cookies);
    return Client().Get(target, headers);
  }

  httplib::Result PostForm(std::string_view host, const std::string& target, const std::string& form,
                           const std::string& cookies = {}) const {
    httplib::Headers headers{{"Host", HostHeader(host)}};
    if (!cookies.empty()) headers.emplace("Cookie", cookies);
    return Client().Post(target, headers, form, "application/x-www-form-urlencoded");
  }

  // Returns the reply body, or empty on a transport failure, which the callers' reply-prefix
  // assertion then reports.
  std::string AlbumData(std::int64_t id, const std::string& cookies) const {
    auto result = Get(album_service::SiteHost, AlbumDataCall + std::to_string(id) + AlbumDataTail, cookies);
    return result ? result->body : std::string();
  }

  // The access cookie the album page's password form hands out, as "name=value".
  std::string EnterPassword(const std::string& account, std::int64_t id, const std::string& password) const {
    // The password is appended to the form unescaped, so it must not contain '&', '=' or '%'.
    auto result = PostForm(album_service::SiteHost, "/" + account + "/access",
                           "aid=" + std::to_string(id) + "&password=" + password);
    if (!result) return {};
    // Takes the first cookie whose text starts with the access prefix and cuts it at the first
    // ';', dropping attributes such as Path. A wrong password yields empty, which callers send as
    // no cookie at all.
    for (const std::string& cookie : SetCookies(*result))
      if (cookie.starts_with(album_service::AccessCookiePrefix)) return cookie.substr(0, cookie.find(';'));
    return {};
  }

  // The tests below look up this data's accounts, albums and photos by name, id and path.
  AlbumService m_service{DemoData()};
  int m_port = 0;
};

// Correct credentials must redirect to the site root and set exactly two cookies, both path-wide
// and host-only. One is the HttpOnly session cookie; the other a P_INFO cookie beginning "demo|"
// that page scripts can read.
TEST_F(AlbumServiceTest, SignInSetsASessionCookieAndAPageReadableOne) {
  auto result = PostForm(album_service::SiteHost, "/login", "user=demo&password=demo123");
  ASSERT_TRUE(result);
  EXPECT_EQ(302, result->status);
  EXPECT_EQ(m_service.SiteRoot(), result->get_header_value("Location"));

  const std::vector<std::string> cookies = SetCookies(*result);
  ASSERT_EQ(2u, cookies.size());
  std::string session, info;
  for (const std::string& cookie : cookies) {
    EXPECT_NE(std::string::npos, cookie.find("Path=/")) << cookie;
    // A cookie without a Domain attribute is kept for the exact host only.
    EXPECT_EQ(std::string::npos, cookie.find("Domain")) << "host-only: " << cookie;
    // The prefix check includes the '=', so only a cookie with exactly this name matches, not one
    // whose name merely starts with it.
    if (cookie.starts_with("NTES_SESS=")) {
      EXPECT_NE(std::string::npos, cookie.find("HttpOnly")) << cookie;
      session = cookie.substr(0, cookie.find(';'));
    } else if (cookie.starts_with("P_INFO=demo|")) {
      EXPECT_EQ(std::string::npos, cookie.find("HttpOnly")) << cookie;
      info = cookie.substr(0, cookie.find(';'));
    }
  }
  ASSERT_FALSE(session.empty());
  ASSERT_FALSE(info.empty());

  // Either cookie alone is enough for the site to know the visitor.
  for (const std::string& cookie : {session, info}) {
    SCOPED_TRACE(cookie);
    auto page = Get(album_service::SiteHost, "/", cookie);
    ASSERT_TRUE(page);
    EXPECT_NE(std::string::npos, page->body.find("已登录：demo"));
    EXPECT_NE(std::string::npos, page->body.find(m_service.SiteRoot() + "demo/"));
  }
}

// A failed sign-in is answered with status 200, no cookies, the error text and the form again
// (username, password and login ids), not a redirect.
TEST_F(AlbumServiceTest, WrongPasswordSetsNoCookieAndSaysSo) {
  auto result = PostForm(album_service::SiteHost, "/login", "user=demo&password=wrong");
  ASSERT_TRUE(result);
  EXPECT_EQ(200, result->status);
  EXPECT_TRUE(SetCookies(*result).empty());
  EXPECT_NE(std::string::npos, result->body.find("用户名或密码错误"));
  EXPECT_NE(std::string::npos, result->body.find("id=\"username\""));
  EXPECT_NE(std::string::npos, result->body.find("id=\"password\""));
  EXPECT_NE(std::string::npos, result->body.find("id=\"login\""));
}

// listed decides between two outcomes. Either the page names the album list script and shows the
// album password form, or it carries an empty address and the sign-in prompt. Any account's valid
// P_INFO cookie opens demo's page, a made-up value does not, and friend's page needs no cookie.
TEST_F(AlbumServiceTest, HomePageNamesTheAlbumListOnlyToThoseItLetsIn) {
  const std::string demo = m_service.SignIn("demo").CookieHeader();
  const std::string friendInfo = m_service.SignIn("friend").info;
  struct Case {
    const char* name;
    std::string account;
    std::string cookies;
    bool listed;
  } const cases[] = {
      {"demo signed in", "demo", demo, true},
      {"another user's page-readable cookie", "demo", friendInfo, true},
      {"demo without cookies", "demo", "", false},
      {"demo with a forged cookie", "demo", "P_INFO=demo|0123; NTES_SESS=0123", false},
      {"friend's page is public", "friend", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = Get(album_service::SiteHost, "/" + c.account + "/", c.cookies);
    ASSERT_TRUE(page);
    EXPECT_EQ(200, page->status);
    // Between gives empty when the marker is absent, so the unlisted cases pass whether the page
    // omits the marker or leaves the value empty.
    const std::string address = Between(page->body, "albumUrl : '", "'");
    if (c.listed) {
      EXPECT_EQ(m_service.AlbumListScriptUrl(c.account), address);
      EXPECT_NE(std::string::npos, page->body.find("id=\"album-password\""));
      EXPECT_NE(std::string::npos, page->body.find("id=\"album-enter\""));
    } else {
      EXPECT_EQ("", address);
      // The prompt is searched for in its GBK form through the _gbk literal.
      EXPECT_NE(std::string::npos, page->body.find("请先登录"_gbk));
    }
  }
}

// Every record the regular expression finds in the list script must line up, in order, with demo's
// albums in the data.
TEST_F(AlbumServiceTest, AlbumListScriptMatchesTheRecordPattern) {
  auto page = Get(album_service::SiteHost, "/demo/", m_service.SignIn("demo").CookieHeader());
  ASSERT_TRUE(page);
  const std::string address = Between(page->body, "albumUrl : '", "'");
  const std::string prefix = "http://" + HostHeader(album_service::SiteHost);
  ASSERT_TRUE(address.starts_with(prefix)) << address;

  // Fetched without cookies: the script itself answers with 200 and the gbk script type.
  auto script = Get(album_service::SiteHost, address.substr(prefix.size()));
  ASSERT_TRUE(script);
  EXPECT_EQ(200, script->status);
  EXPECT_EQ("application/x-javascript; charset=gbk", script->get_header_value("Content-Type"));

  // Groups are 1 id, 2 name, 3 s, 4 count, 5 t, 6 and 7 the lurl value split at its first '/', 8
  // dmt, 9 purl. Every quantifier is lazy, so each field stops at its first delimiter.
  const std::regex record(
      R"(id:(.*?),name:'(.*?)',s:(.*?),count:(.*?),t:(.*?)',lurl:'(.*?)\/(.*?)',dmt:(.*?)purl:'(.*?)')",
      std::regex::ECMAScript | std::regex::icase);
  std::vector<std::smatch> matches;
  for (auto it = std::sregex_iterator(script->body.begin(), script->body.end(), record); it != std::sregex_iterator();
       ++it)
    matches.push_back(*it);

  // Records must come in the same order as the account's albums, one each.
  const auto& albums = m_service.Data().FindAccount("demo")->albums;
  ASSERT_EQ(albums.size(), matches.size());
  for (std::size_t i = 0; i < albums.size(); ++i) {
    const album_service::Album& album = albums[i];
    SCOPED_TRACE(album.id);
    EXPECT_EQ(std::to_string(album.id), matches[i][1].str());
    // The script is GBK, so the UTF-8 album name is converted before comparing.
    EXPECT_GBK_EQ(platform::Utf8ToGbk(album.name), matches[i][2].str());
    EXPECT_EQ(album.count, matches[i][4].str());
    EXPECT_EQ(album.coverPath, matches[i][7].str());
    // purl carries the photo list address only for albums with photoListOpen. The others have an
    // empty purl.
    EXPECT_EQ(album.photoListOpen ? m_service.PhotoListAddress("demo", album.id) : "", matches[i][9].str());
  }
}

// Only a genuine P_INFO cookie, of any account, opens the photo list (200). No cookie, the session
// cookie alone and a forged P_INFO value all get 403.
TEST_F(AlbumServiceTest, PhotoListNeedsThePageReadableSignInCookie) {
  const album_service::SessionCookies demo = m_service.SignIn("demo");
  struct Case {
    const char* name;
    std::string cookies;
    int status;
  } const cases[] = {
      {"no cookie", "", 403},
      {"session cookie only", demo.session, 403},
      {"forged sign-in cookie", "P_INFO=demo|00000000000000000000000000000000", 403},
      {"sign-in cookie", demo.info, 200},
      {"another user's sign-in cookie", m_service.SignIn("friend").info, 200},
  };
  const album_service::Album& album = *m_service.Data().FindAlbum(1003); // listed without address
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = Get(album_service::SiteHost, "/list/demo/1003.js", c.cookies);
    ASSERT_TRUE(list);
    EXPECT_EQ(c.status, list->status);
    if (c.status != 200) {
      // Refusals must not carry any ourl field.
      EXPECT_EQ(std::string::npos, list->body.find("ourl:'"));
      continue;
    }
    // UTF-8, one ourl value per photo: a key character, then the photo's path.
    EXPECT_NE(std::string::npos, list->body.find(album.photos[0].description));
    // Each ourl value ends at "',". Dropping its leading key character leaves the photo path, e.g.
    // "k/photo/demo/1003/1.jpg" becomes "/photo/demo/1003/1.jpg".
    const std::vector<std::string> addresses = AllBetween(list->body, "ourl:'", "',");
    ASSERT_EQ(album.photos.size(), addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) EXPECT_EQ(album.photos[i].path, addresses[i].substr(1));
  }
}

// The album data call is answered for the owner's full session, or for a request carrying the
// access cookie of that very album. It is refused for P_INFO alone, no cookie, another user's
// session, a wrong password, another album's access cookie and an unknown id. EnterPassword runs
// while the table is built, before any album-data request.
TEST_F(AlbumServiceTest, AlbumDataAnswersTheOwnerAndHoldersOfTheAccessCookie) {
  const album_service::SessionCookies demo = m_service.SignIn("demo");
  const album_service::SessionCookies other = m_service.SignIn("friend");
  struct Case {
    const char* name;
    std::int64_t album;
    std::string cookies;
    bool answered;
  } const cases[] = {
      {"owner's session", 1003, demo.CookieHeader(), true},
      {"owner's page-readable cookie alone", 1003, demo.info, false},
      {"no cookie", 1003, "", false},
      {"another user's session", 1003, other.CookieHeader(), false},
      {"access cookie from the right password", 1003, EnterPassword("demo", 1003, "1234"), true},
      {"wrong password grants nothing", 1003, EnterPassword("demo", 1003, "4321"), false},
      {"access cookie of another album", 2002, EnterPassword("demo", 1003, "1234"), false},
      {"friend's album, demo's session", 2002, demo.CookieHeader(), false},
      {"friend's album with its password", 2002, demo.CookieHeader() + "; " + EnterPassword("friend", 2002, "5678"),
       true},
      {"unknown album", 9999, demo.CookieHeader(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reply = AlbumData(c.album, c.cookies);
    // Refused calls still start with this reply header; only the callback line with the address is
    // missing.
    ASSERT_TRUE(reply.starts_with("//#DWR-INSERT\r\n//#DWR-REPLY\r\n")) << reply;
    if (c.answered) {
      // In the demo data album 2002 belongs to friend; every other answered case is demo's.
      const std::string account = c.album == 2002 ? "friend" : "demo";
      EXPECT_EQ(m_service.PhotoListAddress(account, c.album), Between(reply, AlbumDataLeft, "\");"));
    } else {
      EXPECT_EQ(std::string::npos, reply.find(AlbumDataLeft)) << reply;
    }
  }
}

// The host and the raw target decide the reply. The primary photo host serves only targets
// starting with "//" and the fallback only single-slash ones. Each host also holds its own subset:
// 1002/3.jpg only on the fallback, 1004/9.jpg on neither. Covers split between a primary and a
// fallback host in the same way.
TEST_F(AlbumServiceTest, PhotosComeFromTheRawPathOfEachHost) {
  const album_service::ServiceData& data = m_service.Data();
  const std::string& onBoth = data.FindPhoto("/photo/demo/1001/1.jpg")->bytes;
  const std::string& onFallback = data.FindPhoto("/photo/demo/1002/3.jpg")->bytes;
  struct Case {
    const char* name;
    std::string_view host;
    std::string target;
    const std::string* bytes; // null: 404
  } const cases[] = {
      {"primary, doubled slash", album_service::PhotoHostPrimary, "//photo/demo/1001/1.jpg", &onBoth},
      {"primary, single slash", album_service::PhotoHostPrimary, "/photo/demo/1001/1.jpg", nullptr},
      {"fallback, single slash", album_service::PhotoHostFallback, "/photo/demo/1001/1.jpg", &onBoth},
      {"fallback, doubled slash", album_service::PhotoHostFallback, "//photo/demo/1001/1.jpg", nullptr},
      {"missing on the primary", album_service::PhotoHostPrimary, "//photo/demo/1002/3.jpg", nullptr},
      {"so the fallback has it", album_service::PhotoHostFallback, "/photo/demo/1002/3.jpg", &onFallback},
      {"missing on both: primary", album_service::PhotoHostPrimary, "//photo/demo/1004/9.jpg", nullptr},
      {"missing on both: fallback", album_service::PhotoHostFallback, "/photo/demo/1004/9.jpg", nullptr},
      {"cover on the primary", album_service::CoverHostPrimary, "/cover/1001.jpg", &data.FindAlbum(1001)->coverBytes},
      {"cover missing on the primary", album_service::CoverHostPrimary, "/cover/1002.jpg", nullptr},
      {"cover on the fallback", album_service::CoverHostFallback, "/cover/1002.jpg", &data.FindAlbum(1002)->coverBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Get(c.host, c.target);
    ASSERT_TRUE(result);
    if (c.bytes) {
      EXPECT_EQ(200, result->status);
      EXPECT_EQ("image/jpeg", result->get_header_value("Content-Type"));
      // Comparing with == inside EXPECT_TRUE keeps the binary bodies out of a failure message.
      EXPECT_TRUE(result->body == *c.bytes);
    } else {
      EXPECT_EQ(404, result->status);
      // A 404 carries an HTML page, not an empty body.
      EXPECT_NE(std::string::npos, result->body.find("<html>"));
    }
  }
  // What arrived is what was sent: nothing on the way folded the slashes.
  const std::vector<RecordedRequest> requests = m_service.Requests();
  // One logged request per case, in table order, so requests[0] is the first case's doubled-slash
  // request.
  ASSERT_EQ(std::size(cases), requests.size());
  EXPECT_EQ("//photo/demo/1001/1.jpg", requests[0].path);
  // The logged host has the port removed.
  EXPECT_EQ("img1.localhost", requests[0].host);
}

// The service routes on the request target because the library's own path is
// decoded; this pins down what the library does with the two forms.
TEST(HttplibPaths, DoubledSlashesSurviveButEscapesAreDecoded) {
  httplib::Server server;
  std::string path, target;
  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    path = req.path;
    target = req.target;
    res.set_content("ok", "text/plain");
  });
  // Binding first gives the port at once. listen_after_bind then blocks on its own thread until
  // stop is called.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread listener([&] { server.listen_after_bind(); });
  httplib::Client client("127.0.0.1", port);
  client.set_url_encode(false);
  // An escaped slash and a query make the decoded path and the raw target differ.
  auto result = client.Get("//photo/a%2Fb.jpg?x=1");
  // Get has already returned with the reply before stop is called, so the captured fields are set.
  server.stop();
  listener.join();
  ASSERT_TRUE(result);
  EXPECT_EQ("//photo/a%2Fb.jpg?x=1", target);
  // path loses the query and turns %2F into a real slash but keeps the leading "//". target is the
  // request line's target untouched.
  EXPECT_EQ("//photo/a/b.jpg", path);
}

// An account subdomain redirects to that account's page on the site. The maker host answers
// /version, / and /chat with 200, and a host the service does not know gets 404.
TEST_F(AlbumServiceTest, OtherHostsAnswerAsTheirSitesWould) {
  auto redirect = Get("demo.photo.localhost", "/");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(302, redirect->status);
  EXPECT_EQ(m_service.SiteRoot() + "demo/", redirect->get_header_value("Location"));

  auto version = Get(album_service::MakerHost, "/version");
  ASSERT_TRUE(version);
  // The version sits between "##v" and "##" and comes from the demo data's maker version.
  EXPECT_EQ("20151130", Between(version->body, "##v", "##"));
  for (const char* page : {"/", "/chat"}) {
    auto result = Get(album_service::MakerHost, page);
    ASSERT_TRUE(result);
    EXPECT_EQ(200, result->status) << page;
  }
  auto unknown = Get("elsewhere.localhost", "/");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(404, unknown->status);
}

// A default ServiceData with only makerVersion set is enough for the maker host to answer. The
// bare client names the host without a port.
TEST(AlbumServiceVersion, IsTakenFromTheData) {
  album_service::ServiceData data;
  data.makerVersion = "20160101";
  AlbumService service(data);
  const int port = service.Start();
  ASSERT_GT(port, 0);
  auto result = httplib::Client("127.0.0.1", port).Get("/version", {{"Host", "maker.localhost"}});
  ASSERT_TRUE(result);
  EXPECT_EQ("20160101", Between(result->body, "##v", "##"));
}

// ForNext(2) arms the fault for two matching requests, so the statuses run 503, 503, 200. The
// second argument of WithStatus becomes the body.
TEST_F(AlbumServiceTest, StagedStatusLastsForTheGivenNumberOfRequests) {
  m_service.AddFault(Fault::At("img1.localhost", "//photo/demo/1001/1.jpg").WithStatus(503, "busy").ForNext(2));
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i) {
    auto result = Get(album_service::PhotoHostPrimary, "//photo/demo/1001/1.jpg");
    ASSERT_TRUE(result);
    statuses.push_back(result->status);
    if (result->status == 503) {
      EXPECT_EQ("busy", result->body);
    }
  }
  EXPECT_EQ((std::vector<int>{503, 503, 200}), statuses);
}

// Matching takes a regular expression over the target on one host. At with an empty host matches
// that exact path on any host, with the query ignored. Both stay armed until ClearFaults. The
// P_INFO cookie is sent on every request because the list targets need it.
TEST_F(AlbumServiceTest, FaultsMatchTheirHostAndPathOnly) {
  m_service.AddFault(Fault::Matching("img1.localhost", "^//photo/demo/1004/").WithStatus(500));
  m_service.AddFault(Fault::At("", "/list/demo/1001.js").WithStatus(418));
  const std::string info = m_service.SignIn("demo").info;
  struct Case {
    const char* name;
    std::string_view host;
    std::string target;
    int status;
  } const cases[] = {
      {"pattern on its host", album_service::PhotoHostPrimary, "//photo/demo/1004/1.jpg", 500},
      {"pattern, other album", album_service::PhotoHostPrimary, "//photo/demo/1001/1.jpg", 200},
      {"pattern, other host", album_service::PhotoHostFallback, "/photo/demo/1004/1.jpg", 200},
      {"exact path on any host, query aside", album_service::SiteHost, "/list/demo/1001.js?t=1", 418},
      {"exact path, another list", album_service::SiteHost, "/list/demo/1002.js", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Get(c.host, c.target, info);
    ASSERT_TRUE(result);
    EXPECT_EQ(c.status, result->status);
  }
  // After ClearFaults the photo that answered 500 answers 200 again.
  m_service.ClearFaults();
  auto cleared = Get(album_service::PhotoHostPrimary, "//photo/demo/1004/1.jpg");
  ASSERT_TRUE(cleared);
  EXPECT_EQ(200, cleared->status);
}

// The 3000 ms delay outlasts a 200 ms read timeout, so the first call fails with a read error.
// ForNext(1) lets the next call, on a fresh client, answer 200.
TEST_F(AlbumServiceTest, SlowReplyOutlastsTheClientsPatienceOnce) {
  m_service.AddFault(Fault::At("maker.localhost", "/version").WithDelay(3000).ForNext(1));
  httplib::Client client = Client();
  // 200000 microseconds, i.e. 200 ms.
  client.set_read_timeout(0, 200000);
  const httplib::Headers headers{{"Host", HostHeader(album_service::MakerHost)}};
  auto slow = client.Get("/version", headers);
  EXPECT_FALSE(slow);
  EXPECT_EQ(httplib::Error::Read, slow.error());
  auto next = Client().Get("/version", headers);
  ASSERT_TRUE(next);
  EXPECT_EQ(200, next->status);
}

// DropAfter(1000) announces the full Content-Length, then closes the connection after the first
// 1000 body bytes. The callbacks capture the header and the partial body, and the call fails
// because the body is short.
TEST_F(AlbumServiceTest, DroppedConnectionDeliversAShortBodyAfterAnnouncingAllOfIt) {
  const std::string& bytes = m_service.Data().FindPhoto("/photo/demo/1001/1.jpg")->bytes;
  m_service.AddFault(Fault::At("img1.localhost", "//photo/demo/1001/1.jpg").DropAfter(1000));
  std::string announced, received;
  auto result = Client().Get(
      "//photo/demo/1001/1.jpg", {{"Host", HostHeader(album_service::PhotoHostPrimary)}},
      [&](const httplib::Response& response) {
        announced = response.get_header_value("Content-Length");
        return true;
      },
      [&](const char* data, std::size_t length) {
        received.append(data, length);
        return true;
      });
  EXPECT_FALSE(result);
  EXPECT_EQ(std::to_string(bytes.size()), announced);
  EXPECT_EQ(bytes.substr(0, 1000), received);
}

// WithHugeHeaders(6000) must push the header block past 6000 bytes and still deliver the cover
// intact.
TEST_F(AlbumServiceTest, HugeHeaderBlockStillCarriesTheBody) {
  m_service.AddFault(Fault::At("cover1.localhost", "/cover/1001.jpg").WithHugeHeaders(6000));
  auto result = Get(album_service::CoverHostPrimary, "/cover/1001.jpg");
  ASSERT_TRUE(result);
  std::size_t block = 0;
  // Each header counts name, value, ": " and CRLF. "Content-Type: image/jpeg" counts 12 + 10 + 4 =
  // 26.
  for (const auto& [name, value] : result->headers) block += name.size() + value.size() + 4;
  EXPECT_GT(block, 6000u);
  EXPECT_TRUE(result->body == m_service.Data().FindAlbum(1001)->coverBytes);
}

// Two one-shot faults on the same photo act in the order they were added. The first request gets
// an HTML body and the second a prefix of the real bytes, both with status 200.
TEST_F(AlbumServiceTest, PictureFaultsSpoilTheBodyButNotTheStatus) {
  const std::string& bytes = m_service.Data().FindPhoto("/photo/demo/1005/2.jpg")->bytes;
  m_service.AddFault(Fault::At("img2.localhost", "/photo/demo/1005/2.jpg").WithHtmlBody().ForNext(1));
  m_service.AddFault(Fault::At("img2.localhost", "/photo/demo/1005/2.jpg").TruncateBody().ForNext(1));

  auto html = Get(album_service::PhotoHostFallback, "/photo/demo/1005/2.jpg");
  ASSERT_TRUE(html);
  EXPECT_EQ(200, html->status);
  EXPECT_TRUE(html->get_header_value("Content-Type").starts_with("text/html"));
  EXPECT_EQ(0, Decode(html->body).width);

  auto truncated = Get(album_service::PhotoHostFallback, "/photo/demo/1005/2.jpg");
  ASSERT_TRUE(truncated);
  EXPECT_EQ(200, truncated->status);
  ASSERT_LT(truncated->body.size(), bytes.size());
  EXPECT_TRUE(bytes.starts_with(truncated->body));
  // A whole JPEG ends with the FF D9 end marker, and the truncated body must lack it.
  EXPECT_FALSE(truncated->body.ends_with("\xFF\xD9"));
}

// The log keeps each request's host, method, raw target, decoded path, headers, cookies, body and
// status.
TEST_F(AlbumServiceTest, LogKeepsEveryRequestAsItArrived) {
  const std::string cookies = m_service.SignIn("demo").CookieHeader();
  ASSERT_TRUE(Get(album_service::SiteHost, "/demo/", cookies));
  ASSERT_TRUE(Get(album_service::SiteHost, AlbumDataCall + "1003" + AlbumDataTail, cookies));
  ASSERT_TRUE(PostForm(album_service::SiteHost, "/login", "user=demo&password=nope"));

  const std::vector<RecordedRequest> requests = m_service.Requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_EQ("photo.localhost", requests[0].host);
  EXPECT_EQ("GET", requests[0].method);
  EXPECT_EQ("/demo/", requests[0].target);
  EXPECT_EQ(HostHeader(album_service::SiteHost), requests[0].Header("host"));
  // Cookie returns only the value, so the expected value is the header text after "P_INFO=" (7
  // characters). This holds because P_INFO comes last in CookieHeader.
  EXPECT_EQ(cookies.substr(cookies.find("P_INFO=") + 7), requests[0].Cookie("P_INFO"));
  // An absent cookie is an empty optional, not an empty string.
  EXPECT_FALSE(requests[0].Cookie("ALBUM_ACCESS_1003").has_value());
  EXPECT_EQ(200, requests[0].status);
  EXPECT_EQ(AlbumDataCall + "1003" + AlbumDataTail, requests[1].target);
  // path is the target up to its '?'.
  EXPECT_EQ(std::string(AlbumDataCall.substr(0, AlbumDataCall.find('?'))), requests[1].path);
  EXPECT_EQ("POST", requests[2].method);
  EXPECT_EQ("user=demo&password=nope", requests[2].body);

  m_service.ClearRequests();
  EXPECT_TRUE(m_service.Requests().empty());
}

// Both a second service asking for a taken port and a second Start on a running service return -1.
TEST_F(AlbumServiceTest, SecondServiceCannotTakeATakenPort) {
  AlbumService other(album_service::ServiceData{});
  EXPECT_EQ(-1, other.Start(m_port));
  EXPECT_EQ(-1, m_service.Start());
}

// The same width, height and seed give identical bytes; a different seed changes them. The decoded
// RGB buffer holds 3 bytes per pixel, 320 * 200 * 3 = 192000. A zero width gives an empty string,
// and a cut or foreign input decodes to width 0.
TEST(GenerateJpeg, SameInputsSameBytesAndTheyDecode) {
  const std::string a = album_service::GenerateJpeg(320, 200, 7);
  EXPECT_EQ(a, album_service::GenerateJpeg(320, 200, 7));
  EXPECT_NE(a, album_service::GenerateJpeg(320, 200, 8));
  const album_service::DecodedJpeg image = Decode(a);
  EXPECT_EQ(320, image.width);
  EXPECT_EQ(200, image.height);
  EXPECT_EQ(320u * 200u * 3u, image.rgb.size());
  EXPECT_TRUE(album_service::GenerateJpeg(0, 10, 1).empty());
  // A JPEG cut short is not a whole picture.
  EXPECT_EQ(0, Decode(a.substr(0, a.size() / 2)).width);
  EXPECT_EQ(0, Decode("not a picture").width);
}

// Every cover and photo must decode, photos at their recorded width and height. At least one photo
// must exceed 2 MiB (2097152 bytes).
TEST(DemoData, EveryPictureDecodesAtItsStatedSize) {
  const album_service::ServiceData data = DemoData();
  std::size_t largest = 0;
  for (const auto& account : data.accounts) {
    for (const auto& album : account.albums) {
      SCOPED_TRACE(album.id);
      EXPECT_GT(Decode(album.coverBytes).width, 0);
      for (const auto& photo : album.photos) {
        SCOPED_TRACE(photo.path);
        const album_service::DecodedJpeg image = Decode(photo.bytes);
        EXPECT_EQ(photo.width, image.width);
        EXPECT_EQ(photo.height, image.height);
        EXPECT_GT(photo.width, 0);
        largest = std::max(largest, photo.bytes.size());
      }
    }
  }
  EXPECT_GT(largest, 2u * 1024 * 1024);
}

// Here the account has two albums of three photos; the second album has id 502. Its photo 3 is
// taken off the primary host and its photo 2 off both. Every photo is still written from the
// data's bytes.
TEST(ExportPhotos, WritesEveryPhotoByteForByteWithAManifestLine) {
  album_service::ServiceData data;
  data.accounts.push_back(album_service::AccountWithAlbums("someone", "someone", 2, 3, 501));
  data.accounts[0].albums[1].photos[2].onPrimary = false;
  data.accounts[0].albums[1].photos[1].onPrimary = data.accounts[0].albums[1].photos[1].onFallback = false;
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "album_service_export";
  std::filesystem::remove_all(dir);

  std::string error;
  ASSERT_TRUE(album_service::ExportPhotos(data, dir, error)) << error;
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  for (const auto& album : data.accounts[0].albums)
    for (std::size_t i = 0; i < album.photos.size(); ++i) {
      SCOPED_TRACE(album.photos[i].path);
      // Files are named by 1-based position under account and album id, e.g. someone/502/2.jpg.
      EXPECT_TRUE(read(dir / "someone" / std::to_string(album.id) / (std::to_string(i + 1) + ".jpg")) ==
                  album.photos[i].bytes);
    }
  const std::string manifest = read(dir / "manifest.tsv");
  EXPECT_EQ(7, std::count(manifest.begin(), manifest.end(), '\n')); // a heading and six photos
  // Lines are tab-separated: account, album id, album name, photo number and relative file first,
  // the host the photo came from and its path last. A photo on no host is listed with "none", one
  // only on the fallback with "img2".
  EXPECT_NE(std::string::npos, manifest.find("someone\t502\t相册2\t2\tsomeone/502/2.jpg\t"));
  EXPECT_NE(std::string::npos, manifest.find("\tnone\t/photo/someone/502/2.jpg\n"));
  EXPECT_NE(std::string::npos, manifest.find("\timg2\t/photo/someone/502/3.jpg\n"));
  std::filesystem::remove_all(dir);
}

} // namespace
