#pragma once

#include "platform/types.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

typedef void CURL;

// The one place that talks to libcurl for a request: the easy handle and its
// kept connections, the header and body callbacks, pause and stop, the
// silence limits and the low-speed floor, TLS verification and the redirect
// policy. The Internet session and the request object are adapters over it.
namespace platform::transfer {

// Why a transfer ended without a whole response.
enum class Failure {
  None,
  Refused,   // no connection: refused, unreachable, name not found
  TimedOut,  // connecting or waiting for data took longer than allowed
  Reset,     // the connection broke or closed before any reply
  CutShort,  // the reply stopped before its announced end
  TooSlow,   // less than the low-speed floor over its window
  TooLarge,  // the body went past the sink's cap
  Stopped,   // the program is stopping
  Storage,   // the sink could not keep the body (disk full, out of memory)
  Refusal,   // refused by our own rules: a certificate, a redirect, a protocol
  // The server's certificate, checked against the trusted store
  // (platform/trust.h), was refused for a reason the user can act on:
  ExpiredCertificate,       // out of its dates
  CertificateForOtherHost,  // made out to another host name
  UnknownAuthority,         // signed by an authority the store does not hold
  ProxyLogin,  // the proxy asked for credentials (407): none given, or wrong
};

// A failure that may well not happen again: worth another attempt.
bool IsPassing(Failure failure);

// The bounds every transfer runs under unless its caller sets others.
struct Bounds {
  std::uint64_t memoryCap = 64ull << 20;  // a page, script or list held in memory
  std::uint64_t fileCap = 2ull << 30;     // a photo written to a file
  std::uint64_t lowSpeedBytes = 1024;     // at least this much ...
  std::chrono::milliseconds lowSpeedWindow{30000};  // ... in every such window of unpaused time
};
Bounds DefaultBounds();
// Tests shorten the window so that a trickling reply fails in a moment.
void SetDefaultBounds(const Bounds& bounds);

// Where a response body goes. Write returns false to end the transfer.
class BodySink {
public:
  virtual ~BodySink() = default;
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
  // A new response begins (an interim or redirect reply came first): what
  // was written is dropped.
  virtual void Restart() = 0;
  virtual std::uint64_t Size() const = 0;
  // The most the body may hold; 0 for the bounds' own cap.
  virtual std::uint64_t Cap() const = 0;
  // The most bytes the sink ever held in memory at once.
  virtual std::size_t HighWater() const = 0;
  // A file takes its body in large reads and has the file cap by default.
  virtual bool ToFile() const { return false; }
  // The transfer's cap and the reply's announced length, before the body.
  virtual void Bound(std::uint64_t /*cap*/) {}
  virtual void Announced(std::uint64_t /*length*/) {}
  // Why the last Write returned false.
  Failure WriteFailure() const { return m_writeFailure; }

protected:
  Failure m_writeFailure = Failure::None;
};

// The body in memory, up to a cap.
class MemorySink : public BodySink {
public:
  explicit MemorySink(std::uint64_t cap = 0) : m_cap(cap) {}
  bool Write(const std::uint8_t* data, std::size_t size) override;
  void Restart() override;
  std::uint64_t Size() const override { return m_body.size(); }
  std::uint64_t Cap() const override { return m_cap; }
  std::size_t HighWater() const override { return m_highWater; }
  void SetCap(std::uint64_t cap) { m_cap = cap; }
  // Growth stops at the transfer's cap when the sink sets none.
  void Bound(std::uint64_t cap) override { m_boundsCap = cap; }
  // Room for the announced length up front (never past the cap), so that a
  // large body is not copied again and again while it grows.
  void Announced(std::uint64_t length) override;

  const ByteBuffer& Body() const { return m_body; }
  ByteBuffer TakeBody();
  void Clear();

private:
  ByteBuffer m_body;
  std::uint64_t m_cap;
  std::uint64_t m_boundsCap = 0;
  std::size_t m_highWater = 0;
};

// The body straight into a file that the sink creates new (never an existing
// one) and removes again unless Keep is called: a failed or stopped transfer
// leaves nothing behind. Nothing of the body stays in memory.
class FileSink : public BodySink {
public:
  FileSink(std::filesystem::path path, std::uint64_t cap = 0);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // False when the file could not be created (or already exists).
  bool Opened() const { return m_fd >= 0; }
  bool Write(const std::uint8_t* data, std::size_t size) override;
  void Restart() override;
  std::uint64_t Size() const override { return m_size; }
  std::uint64_t Cap() const override { return m_cap; }
  std::size_t HighWater() const override { return m_highWater; }
  bool ToFile() const override { return true; }
  const std::filesystem::path& Path() const { return m_path; }

  // The first bytes of the file (a picture's signature), at most count.
  ByteBuffer Head(std::size_t count) const;
  // Reads the whole file back (a check that needs the whole picture).
  bool ReadAll(ByteBuffer& out) const;
  // Flushes and closes; the file stays until Discard or the sink ends
  // without Keep. False when the flush failed.
  bool Finish();
  // Gives up the file: it is no longer removed by the sink.
  void Keep() { m_keep = true; }
  void Discard();

private:
  std::filesystem::path m_path;
  std::uint64_t m_cap;
  int m_fd = -1;
  std::uint64_t m_size = 0;
  std::size_t m_highWater = 0;
  bool m_keep = false;
};

struct Request {
  std::string url;
  std::string verb = "GET";
  // Lines as libcurl takes them: "Name: value", "Name;" (empty value) or
  // "Name:" (leave libcurl's own header out). Only these go out: libcurl's
  // own Accept, Expect and Content-Type are left out unless named here.
  std::vector<std::string> headerLines;
  const void* body = nullptr;
  std::size_t bodyLength = 0;
  bool sendBody = false;  // a POST or PUT, even with an empty body
  bool http10 = false;

  bool followRedirects = false;
  // When following: "http,https", "https" or "http".
  std::string redirectProtocols = "http,https";

  std::string agent;  // empty: no User-Agent from libcurl
  // A named proxy, or else (unless direct) the system's proxy for the
  // address as platform/proxy.h reads it, with the credentials of its
  // address or, when it has none, those given at run time.
  bool direct = false;
  std::string proxy;
  std::string noProxy;
  std::string proxyUser, proxyPassword;
  std::string user, password;

  // Milliseconds, 0 for no limit. Send and receive are the longest silence.
  long connectTimeout = 60000;
  long sendTimeout = 60000;
  long receiveTimeout = 60000;

  // Send the shared cookie store's cookies and keep what the replies set.
  bool useCookieStore = false;
};

struct Result {
  Failure failure = Failure::None;
  int status = 0;  // 0 when no reply came
  // The final reply's status line and header lines, each ending in CR LF,
  // then an empty line; empty when no reply came.
  std::string headerBlock;
  std::string error;  // libcurl's words for a failure
  // Where the last reply came from, after redirects; after a failure, the
  // address that failed (the https address a redirect led to, say).
  std::string finalUrl;
  bool Ok() const { return failure == Failure::None && status > 0; }
};

// curl_global_init, once per process, before the first handle.
void GlobalInit();

// Runs one request on the calling thread's kept connections. Blocks at the
// thread's pause point (paused time counts as neither silence nor slowness)
// and ends early when the thread is asked to stop.
Result Perform(const Request& request, BodySink& sink);

// Closes the calling thread's kept connections, as a thread that ends does
// (a test before it stops the server they lead to).
void CloseThreadConnections();

// The header lines of a reply's block, without its status line and the
// empty line that closes it.
std::string HeaderLinesOf(std::string_view headerBlock);
// Retry-After in seconds (the number form); -1 when the block has none.
int RetryAfterSeconds(std::string_view headerBlock);

// "http://" + hostAndPort + path, put together by libcurl's URL parser so
// that nothing in the path ("@", "\\", "#", "?", "//host") can change the
// host that is asked: the path gets a leading "/" when it has none, and
// "#", "\\", blanks, control bytes and bytes above 0x7E in it are
// percent-encoded ("?" still starts a query). Empty when hostAndPort is no
// host.
std::string UrlOnHost(std::string_view hostAndPort, std::string_view path);

// The proxy of a proxy list ("host:port" or "scheme=host:port" entries,
// separated by spaces or ";") that serves a scheme; empty when none does.
std::string ProxyForScheme(std::string_view proxyList, std::string_view scheme);

} // namespace platform::transfer
