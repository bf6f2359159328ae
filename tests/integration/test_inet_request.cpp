/*
 * Drives InetRequest end to end against a loopback server: how it completes the request header
 * block and writes it back, which verb and body go out, how redirects, error pages and Set-Cookie
 * lines come back, and how a supplied cookie, the shared cookie store and failures fill each
 * out-parameter. InetSessionTest uses the lower session handles directly to show that the receive
 * limit counts silence but not time spent paused at a PauseGate. InetProxyTest shows plain
 * requests passing through a proxy, secure ones asking it for a CONNECT tunnel, and loopback
 * ignoring the environment's proxy. The cookie store is cleared before and after each test, so no
 * cookie carries over between them.
 */
#include "web/inet_request.h"

#include "platform/cookie_store.h"
#include "platform/inet.h"
#include "platform/workers.h"
#include "tests/support/files_testing.h"
#include "tests/support/gbk_testing.h"
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::ClosedPort;
using testing_support::Event;
using testing_support::LoopbackServer;
using testing_support::TransferRoutes;
using web::ByteBuffer;
using web::InetRequest;
using web::Text;

namespace inet = platform::inet;

// Only catches a hang; nothing here waits this long when it works.
constexpr auto HangLimit = 60s;

// The User-Agent that goes out when the supplied headers yield none.
const Text DefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// What the returned header block holds after a transfer that failed, for an unreachable host as
// well as for a body cut short.
const Text Spaces5000(5000, ' ');

std::string AsString(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Replaces every occurrence, resuming the search after the inserted text so that a replacement
// containing the pattern is not expanded again; the tests use it to put the real address in place
// of {addr}.
Text Replace(Text text, const Text& from, const Text& to) {
  for (std::size_t at = text.find(from); at != Text::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class InetRequestTest : public ::testing::Test {
protected:
  // Registered routes: fixed replies for echo, redirect, 404 and cookies, the timed transfer
  // routes of TransferRoutes, and a /.* pattern that answers paths none of the others names, such
  // as those of PathsGoOutAsGivenUpToTheFragment.
  void SetUp() override {
    platform::CookieStore::Instance().Clear();
    server.On("/echo", [](const auto&, auto& res) { res.set_content("ok", "text/plain"); });
    server.On("/redirect", [](const auto&, auto& res) {
      res.status = 302;
      res.set_header("Location", "/echo");
      res.set_content("moved", "text/plain");
    });
    server.On("/missing", [](const auto&, auto& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    server.On("/cookies", [](const auto&, auto& res) {
      // Two spellings of the same header in different case, so the test can show that both are
      // written back as Set-Cookie.
      res.set_header("set-cookie", "a=1; path=/");
      res.set_header("SET-COOKIE", "b=2");
      res.set_content("cookies", "text/plain");
    });
    server.On("/set-sid", [](const auto&, auto& res) {
      res.set_header("Set-Cookie", "sid=abc; Path=/");
      res.set_content("signed in", "text/plain");
    });
    server.On("/pad", [](const httplib::Request& req, auto& res) {
      res.set_header("Set-Cookie", "p=1; path=/");
      // Pads the header block by exactly n bytes, so a test can steer its total size to a chosen
      // length.
      res.set_header("X-Pad", std::string(std::stoul(req.get_param_value("n")), 'a'));
      res.set_content("padded", "text/plain");
    });
    routes.AddTo(server);
    server.On("/zero", [](const auto&, auto& res) {
      // Fourteen bytes with a zero at index 9, so text read up to the first zero is "abcdefghi".
      res.set_content(std::string("abcdefghi\0rest", 14), "application/octet-stream");
    });
    server.On("/.*", [](const auto&, auto& res) { res.set_content("any", "text/plain"); });
    server.Start();
  }
  void TearDown() override { platform::CookieStore::Instance().Clear(); }

  // Declared before the server, whose routes read it.
  TransferRoutes routes;
  LoopbackServer server;
};

// Whatever the supplied headers lack is added and the completed block written back into the
// caller's text. The User-Agent is taken from after the first "User-Agent:" found anywhere, in any
// case, up to the line end; text ending in CR LF gains an empty line before the defaults. No
// Cookie or Expect line goes out.
TEST_F(InetRequestTest, CompletesTheHeaderBlockWritesItBackAndSendsEveryLine) {
  struct Case {
    const char* name;
    Text headers;
    Text expectedBlock;  // {addr} stands for the address
    std::vector<std::pair<std::string, std::string>> arriving;
  };
  // The four lines added when absent; the Referer is the request's own address.
  const Text defaults =
      "Accept: */*\r\nReferer: {addr}\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
  const std::vector<std::pair<std::string, std::string>> defaultLines = {
      {"Accept", "*/*"},
      {"Referer", "{addr}"},
      {"Accept-Language", "zh-cn"},
      {"Content-Type", "application/x-www-form-urlencoded"}};
  // Expected arrivals are the case's own lines followed by the four default lines.
  auto with = [&](std::vector<std::pair<std::string, std::string>> lines) {
    lines.insert(lines.end(), defaultLines.begin(), defaultLines.end());
    return lines;
  };
  const Case cases[] = {
      {"no headers", "", defaults, with({{"User-Agent", DefaultAgent}})},
      {"complete headers go out unchanged",
       "Accept: text/html\r\nReferer: http://r.localhost/\r\nAccept-Language: en\r\nContent-Type: text/plain",
       "Accept: text/html\r\nReferer: http://r.localhost/\r\nAccept-Language: en\r\nContent-Type: text/plain",
       {{"Accept", "text/html"},
        {"Referer", "http://r.localhost/"},
        {"Accept-Language", "en"},
        {"Content-Type", "text/plain"},
        {"User-Agent", DefaultAgent}}},
      {"text ending in CR LF keeps an empty line, and the lines after it still arrive", "X-First: 1\r\n",
       "X-First: 1\r\n\r\n" + defaults, with({{"X-First", "1"}, {"User-Agent", DefaultAgent}})},
      {"agent after the first User-Agent:", "User-Agent: User-Agent:Y\r\n",
       "User-Agent: User-Agent:Y\r\n\r\n" + defaults, with({{"User-Agent", "User-Agent:Y"}})},
      {"lower-case agent on one line", "user-agent: X", "user-agent: X\r\n" + defaults,
       with({{"User-Agent", "X"}})},
      {"agent from everything after the first colon", "X-User-Agent: Z", "X-User-Agent: Z\r\n" + defaults,
       with({{"X-User-Agent", "Z"}, {"User-Agent", "Z"}})},
      {"agent up to the line end", "X-User-Agent: W\r\nX-Other: 1", "X-User-Agent: W\r\nX-Other: 1\r\n" + defaults,
       with({{"X-User-Agent", "W"}, {"X-Other", "1"}, {"User-Agent", "W"}})},
  };
  const Text address = server.Url("/echo", "photo.localhost");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text headers = c.headers;
    // Passing the headers by pointer is what lets the completed block come back in them.
    const ByteBuffer body = InetRequest(address, web::MethodGet, {}, nullptr, nullptr, &headers);
    EXPECT_EQ("ok", AsString(body));
    EXPECT_GBK_EQ(Replace(c.expectedBlock, "{addr}", address), headers);
    const auto received = server.Last();
    for (const auto& [name, value] : c.arriving) {
      EXPECT_EQ(Replace(value, "{addr}", address), received.Header(name)) << name;
      EXPECT_EQ(1u, received.HeaderCount(name)) << name;
    }
    // Each expected header arrives once, and the one extra line is Host.
    EXPECT_EQ(c.arriving.size() + 1, received.HeaderLines().size()) << "only Host besides";
    EXPECT_EQ(0u, received.HeaderCount("Cookie"));
    EXPECT_EQ(0u, received.HeaderCount("Expect"));
  }
}

// A non-empty cookie is appended to the written-back block as its last line and sent; with no
// Set-Cookie in the reply it comes back unchanged. An empty cookie sends no Cookie line at all.
TEST_F(InetRequestTest, SendsACookieLineOnlyForANonEmptySuppliedCookie) {
  const Text address = server.Url("/echo");
  Text cookie = "x=1; y=2";
  Text headers;
  InetRequest(address, web::MethodGet, {}, &cookie, nullptr, &headers);
  EXPECT_TRUE(headers.ends_with("\r\nCookie: x=1; y=2")) << headers;
  EXPECT_EQ("x=1; y=2", server.Last().Header("Cookie"));
  EXPECT_EQ("x=1; y=2", cookie) << "merged with no received cookies";

  Text empty;
  headers.clear();
  InetRequest(address, web::MethodGet, {}, &empty, nullptr, &headers);
  EXPECT_EQ(-1, web::FindText(headers, "Cookie"));
  EXPECT_EQ(0u, server.Last().HeaderCount("Cookie"));
}

// Method 0, 1 and 2 map to GET, POST and HEAD; 3, -1 and any other value fall back to GET.
TEST_F(InetRequestTest, SendsTheVerbOfTheMethodAndAGetForAnyOther) {
  const struct {
    int method;
    const char* verb;
  } cases[] = {{0, "GET"}, {1, "POST"}, {2, "HEAD"}, {3, "GET"}, {-1, "GET"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    InetRequest(server.Url("/echo"), c.method);
    EXPECT_EQ(c.verb, server.Last().method);
  }
}

// With no post bytes given, the text goes out as the body and its bytes are written back into
// postBytes.
TEST_F(InetRequestTest, PostSendsTheTextAsBytesAndWritesThemBack) {
  ByteBuffer postBytes;
  InetRequest(server.Url("/echo"), web::MethodPost, "a=1", nullptr, nullptr, nullptr, nullptr, false, &postBytes);
  EXPECT_EQ("POST", server.Last().method);
  EXPECT_EQ("a=1", server.Last().body);
  EXPECT_EQ((ByteBuffer{'a', '=', '1'}), postBytes);
}

// Non-empty post bytes win over the text and stay as they were, zero, 0xFF and CR LF included.
TEST_F(InetRequestTest, PostBytesGoOutInsteadOfTheText) {
  ByteBuffer postBytes = {0x00, 0xFF, 'z', 0x0D, 0x0A};
  const ByteBuffer given = postBytes;
  InetRequest(server.Url("/echo"), web::MethodPost, "ignored", nullptr, nullptr, nullptr, nullptr, false,
              &postBytes);
  EXPECT_EQ(AsString(given), server.Last().body);
  EXPECT_EQ(given, postBytes);
}

// Neither the text nor the post bytes go out with a GET, not even a Content-Length line, and
// postBytes is left alone.
TEST_F(InetRequestTest, GetNeverSendsABody) {
  ByteBuffer postBytes = {'q'};
  const ByteBuffer body = InetRequest(server.Url("/echo"), web::MethodGet, "a=1", nullptr, nullptr, nullptr,
                                      nullptr, false, &postBytes);
  EXPECT_EQ("ok", AsString(body));
  EXPECT_EQ("", server.Last().body);
  EXPECT_EQ(0u, server.Last().HeaderCount("Content-Length"));
  EXPECT_EQ((ByteBuffer{'q'}), postBytes) << "left alone for a GET";
}

// Following a redirect costs one more request and returns only the last response's block; with the
// flag set, the 302 itself comes back with its Location line and body, bringing the count to
// three.
TEST_F(InetRequestTest, FollowsRedirectsUnlessToldNotTo) {
  Text returnedHeaders;
  ByteBuffer body = InetRequest(server.Url("/redirect"), web::MethodGet, {}, nullptr, nullptr, nullptr,
                                &returnedHeaders);
  EXPECT_EQ("ok", AsString(body));
  EXPECT_TRUE(returnedHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << returnedHeaders;
  EXPECT_EQ(-1, web::FindText(returnedHeaders, "Location")) << "only the last response's block";
  EXPECT_EQ(2u, server.ReceivedCount());

  body = InetRequest(server.Url("/redirect"), web::MethodGet, {}, nullptr, nullptr, nullptr, &returnedHeaders,
                     true);
  EXPECT_EQ("moved", AsString(body));
  EXPECT_TRUE(returnedHeaders.starts_with("HTTP/1.1 302")) << returnedHeaders;
  EXPECT_NE(-1, web::FindText(returnedHeaders, "\r\nLocation: /echo\r\n"));
  EXPECT_EQ(3u, server.ReceivedCount());
}

// A 404 comes back as a body like any other. The block is raw: status line first, and one empty
// line, at its end only.
TEST_F(InetRequestTest, ReturnsAnErrorPageLikeAnyOtherWithItsRawHeaderBlock) {
  Text returnedHeaders;
  const ByteBuffer body = InetRequest(server.Url("/missing"), web::MethodGet, {}, nullptr, nullptr, nullptr,
                                      &returnedHeaders);
  EXPECT_EQ("no such page", AsString(body));
  EXPECT_TRUE(returnedHeaders.starts_with("HTTP/1.1 404 Not Found\r\n")) << returnedHeaders;
  EXPECT_NE(-1, web::FindText(returnedHeaders, "\r\nContent-Length: 12\r\n"));
  EXPECT_TRUE(returnedHeaders.ends_with("\r\n\r\n"));
  EXPECT_EQ(-1, web::FindText(returnedHeaders.substr(0, returnedHeaders.size() - 4), "\r\n\r\n"));
}

// With no cookie supplied, the received pairs come back joined by "; ". When one is supplied, a
// received value replaces the supplied one, "a=0; c=3" becoming "a=1; b=2; c=3", and the returned
// pairs come joined by ";" with no space.
TEST_F(InetRequestTest, NormalisesEverySetCookieSpellingAndCollectsThePairs) {
  Text returnedHeaders;
  Text returnedCookies;
  InetRequest(server.Url("/cookies"), web::MethodGet, {}, nullptr, &returnedCookies, nullptr, &returnedHeaders);
  EXPECT_NE(-1, web::FindText(returnedHeaders, "\r\nSet-Cookie: a=1; path=/\r\n")) << returnedHeaders;
  EXPECT_NE(-1, web::FindText(returnedHeaders, "\r\nSet-Cookie: b=2\r\n")) << returnedHeaders;
  EXPECT_EQ("a=1; b=2", returnedCookies);

  Text cookie = "a=0; c=3";
  InetRequest(server.Url("/cookies"), web::MethodGet, {}, &cookie, &returnedCookies);
  EXPECT_EQ("a=1; b=2; c=3", cookie);
  EXPECT_EQ("a=1;b=2", returnedCookies);
}

// A null cookie pointer means the shared store both keeps the received sid and sends it on the
// next request to that host. Any supplied cookie, even an empty one, leaves the store out.
TEST_F(InetRequestTest, CookiesOfTheSharedStoreGoWithRequestsThatSupplyNoCookie) {
  Text returnedCookies;
  InetRequest(server.Url("/set-sid", "photo.localhost"), web::MethodGet, {}, nullptr, &returnedCookies);
  EXPECT_EQ("sid=abc", returnedCookies);

  InetRequest(server.Url("/echo", "photo.localhost"));
  EXPECT_EQ("sid=abc", server.Last().Header("Cookie"));

  Text supplied;
  InetRequest(server.Url("/echo", "photo.localhost"), web::MethodGet, {}, &supplied);
  EXPECT_EQ(0u, server.Last().HeaderCount("Cookie")) << "a supplied cookie switches the store off";

  supplied = "mine=1";
  InetRequest(server.Url("/echo", "photo.localhost"), web::MethodGet, {}, &supplied);
  EXPECT_EQ("mine=1", server.Last().Header("Cookie"));
}

// The empty supplied cookie took in sid=abc, and the following store-backed request sent nothing,
// so the store never got it.
TEST_F(InetRequestTest, ASuppliedCookieTakesUpTheResponseCookiesInsteadOfTheStore) {
  Text supplied;
  InetRequest(server.Url("/set-sid", "photo.localhost"), web::MethodGet, {}, &supplied);
  EXPECT_EQ("sid=abc", supplied);
  InetRequest(server.Url("/echo", "photo.localhost"));
  EXPECT_EQ(0u, server.Last().HeaderCount("Cookie")) << "the response's cookie stayed out of the store";
}

// An unreachable host yields an empty body, 5000 spaces in the returned block and no returned
// cookies, while the header block is still completed and written back with its Cookie line and the
// cookie is unchanged.
TEST_F(InetRequestTest, UnreachableHostGivesAnEmptyBodyAndAFullBufferOfSpaces) {
  const Text address = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  Text cookie = "k=1";
  Text headers;
  Text returnedHeaders = "junk";
  Text returnedCookies = "junk";
  const ByteBuffer body =
      InetRequest(address, web::MethodGet, {}, &cookie, &returnedCookies, &headers, &returnedHeaders);
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(Spaces5000, returnedHeaders);
  EXPECT_EQ("", returnedCookies);
  EXPECT_TRUE(headers.starts_with("Accept: */*\r\nReferer: " + address)) << headers;
  EXPECT_TRUE(headers.ends_with("\r\nCookie: k=1"));
  EXPECT_EQ("k=1", cookie);
}

// Each of these addresses is refused before anything is opened, so every out-parameter keeps its
// value and the server sees no request at all, as checked after the loop.
TEST_F(InetRequestTest, AddressesThatGiveNoHandleLeaveEveryArgumentAlone) {
  const std::string port = std::to_string(server.Port());
  const struct {
    const char* name;
    Text address;
  } cases[] = {
      {"empty", ""},
      {"no host", "http:///echo"},
      {"space in the host", "http://a b:" + port + "/echo"},
      {"space in the path", "http://127.0.0.1:" + port + "/a b"},
      {"control byte in the path", "http://127.0.0.1:" + port + "/a\tb"},
      {"GBK bytes in the path", "http://127.0.0.1:" + port + "/相册"_gbk},
      {"GBK bytes in the host", "http://相册.localhost:"_gbk + port + "/echo"},
      {"user part in the host", "http://evil@127.0.0.1:" + port + "/echo"},
      {"port beyond 65535", "http://127.0.0.1:70000/echo"},
      {"port far beyond", "http://127.0.0.1:99999999999999/echo"},
      {"negative port", "http://127.0.0.1:-5/echo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Text cookie = "keep=1";
    Text headers = "X-Keep: 1";
    Text returnedHeaders = "keep";
    Text returnedCookies = "keep";
    ByteBuffer postBytes = {'k'};
    const ByteBuffer body = InetRequest(c.address, web::MethodPost, "p", &cookie, &returnedCookies, &headers,
                                        &returnedHeaders, false, &postBytes);
    EXPECT_TRUE(body.empty());
    EXPECT_EQ("keep=1", cookie);
    EXPECT_EQ("X-Keep: 1", headers);
    EXPECT_EQ("keep", returnedHeaders);
    EXPECT_EQ("keep", returnedCookies);
    EXPECT_EQ((ByteBuffer{'k'}), postBytes);
  }
  EXPECT_EQ(0u, server.ReceivedCount());
}

// A block of any size comes back whole, with its cookies: a listing whose
// reply sets many cookies must not read as failed.
TEST_F(InetRequestTest, AHeaderBlockOfAnySizeComesBackWithItsCookies) {
  // The first reply measures the block size for a pad of 100; every extra pad byte adds one byte,
  // so a base block of 300 bytes would make fitting 100 + 4999 - 300 = 4799, a pad that gives a
  // block of exactly 4999 bytes.
  Text returnedHeaders;
  InetRequest(server.Url("/pad?n=100"), web::MethodGet, {}, nullptr, nullptr, nullptr, &returnedHeaders);
  // Asserts there is room, so fitting comes out above 100.
  ASSERT_LT(returnedHeaders.size(), 4999u);
  const std::size_t fitting = 100 + 4999 - returnedHeaders.size();

  Text returnedCookies;
  ByteBuffer body = InetRequest(server.Url("/pad?n=" + std::to_string(fitting)), web::MethodGet, {}, nullptr,
                                &returnedCookies, nullptr, &returnedHeaders);
  EXPECT_EQ(4999u, returnedHeaders.size());
  EXPECT_EQ("p=1", returnedCookies);

  // One byte past 4999 and 20000 past: the block must still come back whole, its size growing byte
  // for byte, with the cookie and the merged supplied cookie intact.
  for (const std::size_t pad : {fitting + 1, fitting + 20000}) {
    SCOPED_TRACE(pad);
    Text cookie = "x=1";
    body = InetRequest(server.Url("/pad?n=" + std::to_string(pad)), web::MethodGet, {}, &cookie, &returnedCookies,
                       nullptr, &returnedHeaders);
    EXPECT_EQ("padded", AsString(body));
    EXPECT_EQ(4999u + pad - fitting, returnedHeaders.size());
    EXPECT_TRUE(returnedHeaders.starts_with("HTTP/1.1 200")) << returnedHeaders.substr(0, 40);
    EXPECT_EQ("p=1", returnedCookies);
    EXPECT_EQ("p=1; x=1", cookie);
  }
}

// A body far larger than a single read must arrive complete and unchanged.
TEST_F(InetRequestTest, LargeBodyArrivesByteForByte) {
  const ByteBuffer body = InetRequest(server.Url("/big"));
  ASSERT_EQ(routes.bigBody.size(), body.size());
  EXPECT_TRUE(AsString(body) == routes.bigBody);
}

// FetchText returns the body as text ending at the first zero byte; a body without one comes back
// whole.
TEST_F(InetRequestTest, FetchTextStopsAtTheFirstZeroByte) {
  EXPECT_EQ("abcdefghi", web::FetchText(server.Url("/zero")));
  EXPECT_EQ("ok", web::FetchText(server.Url("/echo")));
}

// A body shorter than announced gives no partial bytes; it reads like an unreachable host, with an
// empty body and a block of spaces.
TEST_F(InetRequestTest, ABodyCutShortIsAFailedTransfer) {
  Text returnedHeaders;
  const ByteBuffer body = InetRequest(server.Url("/short"), web::MethodGet, {}, nullptr, nullptr, nullptr,
                                      &returnedHeaders);
  EXPECT_TRUE(body.empty()) << body.size() << " bytes passed for the whole body";
  EXPECT_EQ(Spaces5000, returnedHeaders);
}

// The stop flag reaches InetRequest through the worker context; it is raised only after the server
// has the request, so the stalled reply is what gets aborted, and the call must then return an
// empty body.
TEST_F(InetRequestTest, StopAbortsARunningTransfer) {
  std::atomic<bool> stop{false};
  auto running = std::async(std::launch::async, [&] {
    platform::ScopedWorkerContext context(&stop, nullptr);
    return InetRequest(server.Url("/stall"));
  });
  ASSERT_TRUE(server.WaitForRequests(1, HangLimit));
  stop = true;
  ASSERT_EQ(std::future_status::ready, running.wait_for(HangLimit));
  EXPECT_TRUE(running.get().empty()) << "the stalled reply came in after all";
}

// The server sends half, the gate closes, then the server is let go. After 1.5 s the transfer must
// still be waiting, and once the gate reopens the same transfer delivers the full body.
TEST_F(InetRequestTest, PausedInTheMiddleTheSameTransferCompletes) {
  std::atomic<bool> stop{false};
  platform::PauseGate gate;
  std::atomic<bool> done{false};
  auto running = std::async(std::launch::async, [&] {
    platform::ScopedWorkerContext context(&stop, &gate);
    ByteBuffer body = InetRequest(server.Url("/slow"));
    done = true;
    return body;
  });
  ASSERT_TRUE(routes.halfway->Wait(HangLimit));
  gate.Pause();
  routes.carryOn->Set();
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(done) << "the transfer went on while paused";
  gate.Continue();
  ASSERT_EQ(std::future_status::ready, running.wait_for(HangLimit));
  const ByteBuffer body = running.get();
  ASSERT_EQ(routes.slowBody.size(), body.size());
  EXPECT_TRUE(AsString(body) == routes.slowBody);
}

// The session layer's receive limit: the longest silence, where time spent
// paused is not silence.
class InetSessionTest : public InetRequestTest {
protected:
  // Handles close in reverse of the order they were opened. Closing a null handle just returns
  // false, as HeaderQueryReportsTheSizeNeededWhenTheBufferIsShort shows, so a Session that Open
  // left half-made can still be destroyed.
  struct Session {
    inet::Handle internet = nullptr;
    inet::Handle connection = nullptr;
    inet::Handle request = nullptr;
    ~Session() {
      inet::InternetCloseHandle(request);
      inet::InternetCloseHandle(connection);
      inet::InternetCloseHandle(internet);
    }
  };
  // The receive limit goes on the internet handle before connecting. FlagNoCookies keeps the
  // shared store out. ASSERT here only ends this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void Open(Session& session, const std::string& path, unsigned long receiveLimit) {
    session.internet = inet::InternetOpen("agent", inet::OpenTypeDirect, {}, {}, 0);
    ASSERT_TRUE(session.internet);
    ASSERT_TRUE(inet::InternetSetOption(session.internet, inet::OptionReceiveTimeout, receiveLimit));
    session.connection =
        inet::InternetConnect(session.internet, "127.0.0.1", server.Port(), {}, {}, inet::ServiceHttp, 0, 0);
    ASSERT_TRUE(session.connection);
    session.request = inet::HttpOpenRequest(session.connection, "GET", path, "HTTP/1.1", {}, nullptr,
                                            inet::FlagNoCookies, 0);
    ASSERT_TRUE(session.request);
  }
  // Reads 1024 bytes at a time until a read fails or returns zero bytes.
  static std::string ReadAll(inet::Handle request) {
    std::string body;
    char piece[1024];
    std::uint32_t read = 0;
    while (inet::InternetReadFile(request, piece, sizeof piece, &read) && read > 0) body.append(piece, read);
    return body;
  }
};

// A 1 s limit on a reply that stalls: sending fails, and a later read fails as well and sets the
// count to 0, which starts at 7 so the write can be seen.
TEST_F(InetSessionTest, ASilenceLongerThanTheReceiveLimitEndsTheTransfer) {
  Session session;
  ASSERT_NO_FATAL_FAILURE(Open(session, "/stall", 1000));
  EXPECT_FALSE(inet::HttpSendRequest(session.request, {}, nullptr, 0));
  std::uint32_t read = 7;
  char piece[16];
  EXPECT_FALSE(inet::InternetReadFile(session.request, piece, sizeof piece, &read));
  EXPECT_EQ(0u, read);
}

TEST_F(InetSessionTest, TimePausedIsNotSilence) {
  // The server holds the reply a quarter of the way in, and the worker is
  // paused there for longer than the limit. While data flows the server
  // carries on at once; while waiting for data it carries on after the pause.
  for (bool whileWaiting : {false, true}) {
    // In both variants the pause of 3.5 s is longer than the 2 s limit, yet the send must succeed.
    SCOPED_TRACE(whileWaiting ? "paused while waiting for data" : "paused while data flows");
    // New events for each pass, because the previous pass set both.
    routes.halfway = std::make_shared<Event>();
    routes.carryOn = std::make_shared<Event>();
    Session session;
    ASSERT_NO_FATAL_FAILURE(Open(session, "/slow", 2000));
    std::atomic<bool> stop{false};
    platform::PauseGate gate;
    std::atomic<bool> done{false};
    auto running = std::async(std::launch::async, [&] {
      platform::ScopedWorkerContext context(&stop, &gate);
      const bool sent = inet::HttpSendRequest(session.request, {}, nullptr, 0);
      done = true;
      return sent;
    });
    ASSERT_TRUE(routes.halfway->Wait(HangLimit));
    gate.Pause();
    // While data flows, the server is released before the pause begins; while waiting for data, it
    // is released only after the gate opens again.
    if (!whileWaiting) routes.carryOn->Set();
    std::this_thread::sleep_for(3500ms);
    EXPECT_FALSE(done);
    gate.Continue();
    routes.carryOn->Set();
    ASSERT_EQ(std::future_status::ready, running.wait_for(HangLimit));
    ASSERT_TRUE(running.get());
    EXPECT_TRUE(ReadAll(session.request) == routes.slowBody);
  }
}

// A short buffer makes the query fail and set length to the size it needs, with the buffer left
// untouched. Given that size, it succeeds and sets length to the text without its zero, which sits
// at block[length]. A second close of the same handle, and a close of null, both return false.
TEST_F(InetSessionTest, HeaderQueryReportsTheSizeNeededWhenTheBufferIsShort) {
  Session session;
  ASSERT_NO_FATAL_FAILURE(Open(session, "/echo", 0));
  ASSERT_TRUE(inet::HttpSendRequest(session.request, "Accept: */*", nullptr, 0));
  char buffer[8] = "1234567";
  std::uint32_t length = sizeof buffer;
  EXPECT_FALSE(inet::HttpQueryInfo(session.request, inet::QueryRawHeadersCrlf, buffer, &length, nullptr));
  EXPECT_GT(length, sizeof buffer);
  EXPECT_STREQ("1234567", buffer);
  std::string block(length, 'x');
  EXPECT_TRUE(inet::HttpQueryInfo(session.request, inet::QueryRawHeadersCrlf, block.data(), &length, nullptr));
  EXPECT_EQ(block.size() - 1, length);
  EXPECT_EQ('\0', block[length]);
  EXPECT_EQ("ok", ReadAll(session.request));
  EXPECT_TRUE(inet::InternetCloseHandle(session.request));
  EXPECT_FALSE(inet::InternetCloseHandle(session.request)) << "closed twice";
  session.request = nullptr;
  EXPECT_FALSE(inet::InternetCloseHandle(nullptr));
}

// The target goes out as given: a double slash stays, dot segments are not resolved and escapes
// are not decoded; only the fragment is dropped.
TEST_F(InetRequestTest, PathsGoOutAsGivenUpToTheFragment) {
  const struct {
    const char* path;
    const char* target;
  } cases[] = {
      {"//photo/1.jpg", "//photo/1.jpg"},
      {"/a/../b?x=1", "/a/../b?x=1"},
      {"/list.js?u=1#m=0&p=1", "/list.js?u=1"},
      {"/%E4%B8%AD", "/%E4%B8%AD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    InetRequest(server.Url(c.path));
    EXPECT_EQ(c.target, server.Last().target);
  }
}

// The proxy refuses every CONNECT with 403 and answers any other request itself.
class InetProxyTest : public InetRequestTest {
protected:
  void SetUp() override {
    InetRequestTest::SetUp();
    proxy.OnEveryRequest([](const httplib::Request& req, httplib::Response& res) {
      if (req.method == "CONNECT") {
        res.status = 403;
        return;
      }
      res.set_content("via proxy", "text/plain");
    });
    proxy.Start();
  }
  LoopbackServer proxy;
};

// Port 1 on photo.localhost is never dialled; the reply comes from the proxy, which receives the
// full address as its target.
TEST_F(InetProxyTest, APlainRequestGoesThroughTheProxyForHttp) {
  const Text proxyName = "127.0.0.1:" + std::to_string(proxy.Port());
  const ByteBuffer body =
      InetRequest("http://photo.localhost:1/x", web::MethodGet, {}, nullptr, nullptr, nullptr, nullptr, false,
                  nullptr, proxyName);
  EXPECT_EQ("via proxy", AsString(body));
  EXPECT_EQ("http://photo.localhost:1/x", proxy.Last().target);
}

// A secure request asks the proxy for a tunnel to host:port; once the proxy refuses it, the body
// is empty.
TEST_F(InetProxyTest, ASecureRequestTunnelsThroughTheProxy) {
  const Text proxyName = "127.0.0.1:" + std::to_string(proxy.Port());
  const ByteBuffer body = InetRequest("https://photo.localhost:1/x", web::MethodGet, {}, nullptr, nullptr, nullptr,
                                      nullptr, false, nullptr, proxyName);
  EXPECT_TRUE(body.empty());
  EXPECT_EQ("CONNECT", proxy.Last().method);
  EXPECT_EQ("photo.localhost:1", proxy.Last().target);
}

// With no proxy named, the http_proxy environment variable is honoured, but a loopback address
// leaves the proxy's count unchanged.
TEST_F(InetProxyTest, WithoutANamedProxyTheSystemsProxyIsTakenButNeverForLoopback) {
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
  const testing_support::ScopedEnvironment environment("http_proxy", proxyUrl);
  EXPECT_EQ("via proxy", AsString(InetRequest("http://album.example:1/x")));
  EXPECT_EQ("http://album.example:1/x", proxy.Last().target);
  // As the browser does, loopback goes direct whatever the environment says.
  const std::size_t carried = proxy.ReceivedCount();
  EXPECT_EQ("ok", AsString(InetRequest(server.Url("/echo"))));
  EXPECT_EQ(carried, proxy.ReceivedCount());
}

} // namespace
