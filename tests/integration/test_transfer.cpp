// The transfer core against replies that never end, announce too much,
// trickle, redirect where they must not, or come over a kept connection.
#include "platform/http_request.h"
#include "platform/transfer.h"

#include "tests/support/files_testing.h"
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::transfer::Bounds;
using platform::transfer::Failure;
using platform::transfer::FileSink;
using platform::transfer::MemorySink;
using testing_support::LoopbackServer;
using testing_support::PatternBody;

// Bounds for one test, restored afterwards.
class ScopedBounds {
public:
  // Saves the current defaults before replacing them; the destructor restores them even when an
  // assertion ends the test early.
  explicit ScopedBounds(const Bounds& bounds) : m_saved(platform::transfer::DefaultBounds()) {
    platform::transfer::SetDefaultBounds(bounds);
  }
  ~ScopedBounds() { platform::transfer::SetDefaultBounds(m_saved); }

private:
  Bounds m_saved;
};

// Timeouts are in milliseconds: 5 s to connect, 10 s for each receive and send.
platform::transfer::Result Get(const std::string& url, platform::transfer::BodySink& sink) {
  platform::transfer::Request request;
  request.url = url;
  request.connectTimeout = 5000;
  request.receiveTimeout = 10000;
  request.sendTimeout = 10000;
  return platform::transfer::Perform(request, sink);
}

class TransferTest : public testing::Test {
protected:
  void SetUp() override {
    // A body that never ends, in 64 KiB chunks, until the client goes away.
    server.Http().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      // The provider returns sink.write's result; once the client closes, the write fails and the
      // provider stops.
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, 'x');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    // Announces 3 GiB and sends zeros until the client goes away.
    server.Http().Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      // Announces 3ull << 30 = 3,221,225,472 bytes as the length.
      res.set_content_provider(3ull << 30, "image/jpeg", [](std::size_t, std::size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, '\0');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    // One byte every 50 ms, for far longer than any test waits.
    server.Http().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/jpeg", [](std::size_t offset, httplib::DataSink& sink) {
        // Stops after about 2000 bytes; at one byte per 50 ms that is roughly 100 s.
        if (offset > 2000) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return sink.write("x", 1);
      });
    });
    server.Http().Get("/big", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(bigBody, "image/jpeg");
    });
    server.Http().Get("/small", [this](const httplib::Request& req, httplib::Response& res) {
      // Records the client port of each request; equal ports mean one reused connection.
      ports.push_back(req.remote_port);
      res.set_content("small", "text/plain");
    });
    server.Http().Get("/to-file-scheme", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "file:///etc/passwd");
    });
    server.Start();
  }
  void TearDown() override { server.Stop(); }

  // 100 MiB, built once per test.
  std::string bigBody = PatternBody(100 * 1024 * 1024);
  std::vector<int> ports;  // the client's port of each /small request
  // Declared after bigBody and ports, so it is destroyed before the data its handlers capture.
  LoopbackServer server;

  fs::path ScratchFile(const std::string& name) const { return m_scratch.Path() / name; }
  testing_support::TemporaryFolder m_scratch{"transfer"};
};

TEST_F(TransferTest, AnEndlessBodyStopsAtTheMemoryCap) {
  // Cap of 4 << 20 = 4,194,304 bytes; neither the peak held nor the final size may pass it.
  ScopedBounds bounds({.memoryCap = 4u << 20});
  MemorySink sink;
  const auto result = Get(server.Url("/endless"), sink);
  EXPECT_EQ(Failure::TooLarge, result.failure);
  EXPECT_LE(sink.HighWater(), 4u << 20);
  EXPECT_LE(sink.Size(), 4u << 20);
}

// Relies on the default bounds: the 3 GiB length is refused before any body byte, and the sink,
// never kept, leaves no file once destroyed.
TEST_F(TransferTest, AHugeAnnouncedLengthIsRefusedBeforeTheBodyAndLeavesNoFile) {
  const fs::path path = ScratchFile("huge");
  {
    FileSink sink(path);
    ASSERT_TRUE(sink.Opened());
    const auto result = Get(server.Url("/huge"), sink);
    EXPECT_EQ(Failure::TooLarge, result.failure);
    EXPECT_EQ(0u, sink.Size());
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TransferTest, ATrickleBelowTheLowSpeedFloorFails) {
  // A floor of 1024 bytes per 300 ms, while the trickle gives about 6 bytes in that time.
  ScopedBounds bounds({.lowSpeedBytes = 1024, .lowSpeedWindow = std::chrono::milliseconds(300)});
  MemorySink sink;
  const auto result = Get(server.Url("/trickle"), sink);
  EXPECT_EQ(Failure::TooSlow, result.failure);
  EXPECT_FALSE(platform::transfer::IsPassing(result.failure));
}

TEST_F(TransferTest, ALargeBodyGoesToItsFileThroughAFixedBuffer) {
  const fs::path path = ScratchFile("big");
  {
    FileSink sink(path);
    const auto result = Get(server.Url("/big"), sink);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(200, result.status);
    EXPECT_EQ(bigBody.size(), sink.Size());
    // Nothing of the body is held beyond the one piece being written.
    EXPECT_LE(sink.HighWater(), 512u * 1024);
    // Finish and Keep before the sink is destroyed; an unkept sink removes its file, as the huge
    // test shows.
    ASSERT_TRUE(sink.Finish());
    sink.Keep();
  }
  EXPECT_TRUE(testing_support::ReadBytes(path) == bigBody);
}

TEST_F(TransferTest, AFileIsNeverOpenedOverAnExistingOne) {
  const fs::path path = ScratchFile("existing");
  // A file already at the path must keep its content, "old", untouched.
  std::ofstream(path) << "old";
  {
    FileSink sink(path);
    EXPECT_FALSE(sink.Opened());
  }
  EXPECT_EQ("old", testing_support::ReadBytes(path));
}

TEST_F(TransferTest, SuccessiveRequestsOfAThreadReuseTheConnection) {
  for (int i = 0; i < 3; ++i) {
    MemorySink sink;
    ASSERT_TRUE(Get(server.Url("/small"), sink).Ok());
  }
  ASSERT_EQ(3u, ports.size());
  EXPECT_EQ(ports[0], ports[1]);
  EXPECT_EQ(ports[0], ports[2]);
}

TEST_F(TransferTest, AKeptConnectionTheServerClosedIsReplacedWithoutAFailure) {
  // One second, so the 1.6 s pause below outlasts it.
  server.Http().set_keep_alive_timeout(1);
  MemorySink first;
  ASSERT_TRUE(Get(server.Url("/small"), first).Ok());
  // Past the server's keep-alive time: it has closed the connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  MemorySink second;
  const auto result = Get(server.Url("/small"), second);
  EXPECT_TRUE(result.Ok()) << result.error;
  ASSERT_EQ(2u, ports.size());
  // A different client port shows the closed connection was replaced by a new one.
  EXPECT_NE(ports[0], ports[1]);
}

TEST_F(TransferTest, RedirectsFollowOnlyHttpAndHttps) {
  platform::transfer::Request request;
  request.url = server.Url("/to-file-scheme");
  request.followRedirects = true;
  MemorySink sink;
  const auto result = platform::transfer::Perform(request, sink);
  // The redirect to a file: address is refused and nothing is written to the sink.
  EXPECT_EQ(Failure::Refusal, result.failure);
  EXPECT_EQ(0u, sink.Size());
}

TEST(TransferRedirect, TheCallersCookieHeaderNeverFollowsToAnotherHost) {
  LoopbackServer other;
  other.On("/landing", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  other.Start();
  LoopbackServer first;
  // The target is written with the name localhost, so following the redirect changes host as well
  // as port.
  const std::string target = other.Url("/landing", "localhost");
  first.On("/away", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(target); });
  first.Start();

  platform::HttpRequest object;
  object.Open("GET", first.Url("/away"), false);
  object.SetRequestHeader("Cookie", "NTES_SESS=secret");
  object.Send(std::string());
  EXPECT_EQ(200, object.Status());
  ASSERT_EQ(1u, first.ReceivedCount());
  // The first server must still receive the caller's cookie; only the hop to the other host loses
  // it.
  EXPECT_EQ("NTES_SESS=secret", first.Last().Header("Cookie"));
  ASSERT_EQ(1u, other.ReceivedCount());
  EXPECT_EQ(0u, other.Last().HeaderCount("Cookie"));
}

TEST(TransferRetryAfter, IsReadInSecondsFromTheHeaderBlock) {
  struct Case {
    const char* name;
    std::string block;
    int seconds;
  } cases[] = {
      {"seconds", "HTTP/1.1 503 x\r\nRetry-After: 7\r\n\r\n", 7},
      {"lower case, no blank", "retry-after:12\r\n", 12},
      {"an HTTP date is not read", "Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n", -1},
      {"absent", "HTTP/1.1 503 x\r\nContent-Length: 0\r\n\r\n", -1},
      {"absurdly large stays an int", "Retry-After: 99999999999999999999\r\n", 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.seconds, platform::transfer::RetryAfterSeconds(c.block));
  }
}

} // namespace
