#include "platform/transfer.h"

#include "platform/ascii.h"
#include "platform/cookie_store.h"
#include "platform/files.h"
#include "platform/proxy.h"
#include "platform/trust.h"
#include "platform/workers.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace platform::transfer {
namespace {

std::mutex g_boundsMutex;
Bounds g_bounds;

// Large reads for a file: fewer calls per photo, still a fixed buffer.
constexpr long FileBufferSize = 256 * 1024;
constexpr long MaxRedirects = 10;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Each thread keeps one easy handle, and with it its open connections, for
// the requests that send only their own cookies. A request on the shared
// cookie store gets a handle of its own: libcurl's reset loses the list that
// turned a handle's cookie engine on (a leak on every reuse), and a handle
// never attached to the store cannot pick up the store's cookies.
#ifdef _WIN32
// mingw keeps a thread_local object in emulated TLS, which the thread's end
// can free before the object's destructor runs (the destructor then closed a
// handle read from freed memory). Fiber-local storage calls its callback
// when the thread ends, with the value still whole.
void NTAPI CloseKeptHandle(void* handle) {
  if (handle) curl_easy_cleanup(static_cast<CURL*>(handle));
}

DWORD KeptHandleSlot() {
  static const DWORD slot = FlsAlloc(&CloseKeptHandle);
  return slot;
}

CURL* ThreadHandle() {
  const DWORD slot = KeptHandleSlot();
  return slot == FLS_OUT_OF_INDEXES ? nullptr : static_cast<CURL*>(FlsGetValue(slot));
}
bool SetThreadHandle(CURL* handle) {
  const DWORD slot = KeptHandleSlot();
  return slot != FLS_OUT_OF_INDEXES && FlsSetValue(slot, handle);
}
#else
struct KeptHandleOfThread {
  CURL* handle = nullptr;
  ~KeptHandleOfThread() {
    if (handle) curl_easy_cleanup(handle);
  }
};
thread_local KeptHandleOfThread t_kept;

CURL* ThreadHandle() { return t_kept.handle; }
bool SetThreadHandle(CURL* handle) {
  t_kept.handle = handle;
  return true;
}
#endif

// Null when the thread cannot keep a handle: the request then has one of
// its own.
CURL* KeptHandle() {
  CURL* handle = ThreadHandle();
  if (!handle) {
    GlobalInit();
    handle = curl_easy_init();
    if (handle && !SetThreadHandle(handle)) {
      curl_easy_cleanup(handle);
      return nullptr;
    }
  } else {
    // Options back to their defaults; the open connections stay.
    curl_easy_reset(handle);
  }
  return handle;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Pause, stop, the silence limits and the low-speed floor of one transfer,
// from libcurl's progress callback.
class Watch {
public:
  Watch(CURL* handle, long sendLimit, long receiveLimit, const Bounds& bounds)
      : m_handle(handle), m_sendLimit(sendLimit), m_receiveLimit(receiveLimit), m_bounds(bounds),
        m_lastActivity(Clock::now()), m_windowStart(m_lastActivity) {}

  Failure failure = Failure::None;

  int OnProgress(curl_off_t downloadNow, curl_off_t uploadTotal, curl_off_t uploadNow) {
    if (StopRequested()) return Fail(Failure::Stopped);
    // Until the request is on its way libcurl's own connect timeout runs, and
    // a pause would count against it; the pause takes effect right after.
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(m_handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    const bool connected = pretransfer > 0;
    auto now = Clock::now();
    if (connected) {
      const auto beforePause = now;
      PausePoint();
      now = Clock::now();
      m_lastActivity += now - beforePause;
      m_windowStart += now - beforePause;
      if (StopRequested()) return Fail(Failure::Stopped);
    }
    // The floor runs from the reply's first byte: waiting for the reply is
    // what the silence limit is for.
    if (downloadNow > 0 && m_windowBytes < 0) {
      m_windowStart = now;
      m_windowBytes = downloadNow;
    } else if (m_windowBytes >= 0 && now - m_windowStart >= m_bounds.lowSpeedWindow) {
      if (static_cast<std::uint64_t>(downloadNow - m_windowBytes) < m_bounds.lowSpeedBytes) {
        return Fail(Failure::TooSlow);
      }
      m_windowStart = now;
      m_windowBytes = downloadNow;
    }
    if (!connected || downloadNow != m_lastDownload || uploadNow != m_lastUpload) {
      m_lastActivity = now;
      m_lastDownload = downloadNow;
      m_lastUpload = uploadNow;
      return 0;
    }
    const long limit = (uploadTotal > 0 && uploadNow < uploadTotal) ? m_sendLimit : m_receiveLimit;
    if (limit > 0 && now - m_lastActivity > std::chrono::milliseconds(limit)) return Fail(Failure::TimedOut);
    return 0;
  }

private:
  using Clock = std::chrono::steady_clock;
  int Fail(Failure why) {
    failure = why;
    return 1;
  }
  CURL* m_handle;
  long m_sendLimit;
  long m_receiveLimit;
  Bounds m_bounds;
  Clock::time_point m_lastActivity;
  Clock::time_point m_windowStart;
  curl_off_t m_windowBytes = -1;
  curl_off_t m_lastDownload = -1;
  curl_off_t m_lastUpload = -1;
};

// What the callbacks of one transfer share.
struct Exchange {
  BodySink* sink = nullptr;
  std::uint64_t cap = 0;
  std::string headerBlock;
  bool headerBlockComplete = false;
  bool headOnly = false;
  Failure failure = Failure::None;
};

// The value of a header line of that (lower-case) name, blanks before it
// skipped; empty when the line is another header.
std::string_view ValueOf(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':' || LowerAscii(line.substr(0, name.size())) != name) {
    return {};
  }
  std::string_view value = line.substr(name.size() + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  return value;
}

std::uint64_t ContentLength(std::string_view line) {
  return std::strtoull(std::string(ValueOf(line, "content-length")).c_str(), nullptr, 10);
}

// Whether a request line names that header ("Name: v", "Name;" or "Name:").
bool Names(std::string_view line, std::string_view name) {
  return line.size() > name.size() && (line[name.size()] == ':' || line[name.size()] == ';') &&
         LowerAscii(line.substr(0, name.size())) == name;
}

// No exception may cross libcurl's C frames: a callback that cannot go on
// returns a value that ends the transfer instead.
size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t length = size * count;
  try {
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Each reply of a redirect chain (and each interim 1xx) begins with its
    // status line; only the last one's block is kept.
    if (line.starts_with("HTTP/")) {
      exchange->headerBlock.clear();
      exchange->headerBlockComplete = false;
      exchange->sink->Restart();
    }
    if (exchange->headerBlockComplete) return length;  // trailers
    const std::uint64_t announced = exchange->headOnly ? 0 : ContentLength(line);
    if (announced > exchange->cap) {
      exchange->failure = Failure::TooLarge;
      return 0;
    }
    if (announced > 0) exchange->sink->Announced(announced);
    exchange->headerBlock.append(line);
    exchange->headerBlock.append("\r\n");
    if (line.empty()) exchange->headerBlockComplete = true;
    return length;
  } catch (const std::bad_alloc&) {
    exchange->failure = Failure::Storage;
    return 0;
  } catch (...) {
    exchange->failure = Failure::Storage;
    return 0;
  }
}

size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t length = size * count;
  if (exchange->sink->Size() + length > exchange->cap) {
    exchange->failure = Failure::TooLarge;
    return 0;
  }
  try {
    if (!exchange->sink->Write(reinterpret_cast<const std::uint8_t*>(data), length)) {
      exchange->failure = exchange->sink->WriteFailure() == Failure::None ? Failure::Storage
                                                                          : exchange->sink->WriteFailure();
      return 0;
    }
  } catch (...) {
    exchange->failure = Failure::Storage;
    return 0;
  }
  return length;
}

int OnProgress(void* self, curl_off_t, curl_off_t downloadNow, curl_off_t uploadTotal, curl_off_t uploadNow) noexcept {
  try {
    return static_cast<Watch*>(self)->OnProgress(downloadNow, uploadTotal, uploadNow);
  } catch (...) {
    return 1;
  }
}

Failure FailureOf(CURLcode code) {
  switch (code) {
  case CURLE_OK: return Failure::None;
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT: return Failure::Refused;
  case CURLE_OPERATION_TIMEDOUT: return Failure::TimedOut;
  case CURLE_PARTIAL_FILE: return Failure::CutShort;
  case CURLE_GOT_NOTHING:
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
  case CURLE_HTTP2:
  case CURLE_HTTP2_STREAM: return Failure::Reset;
  case CURLE_ABORTED_BY_CALLBACK: return Failure::Stopped;
  case CURLE_WRITE_ERROR:
  case CURLE_OUT_OF_MEMORY: return Failure::Storage;
  default: return Failure::Refusal;
  }
}

// Always set, so that libcurl's own reading of the environment (which
// differs from the browser's) never decides.
void ApplyProxy(CURL* h, const Request& request) {
  ProxyRoute route;
  if (!request.proxy.empty()) {
    route.proxy = request.proxy;
    route.noProxy = request.noProxy;
    route.user = request.proxyUser;
    route.password = request.proxyPassword;
  } else if (!request.direct) {
    route = SystemProxyFor(request.url);
    if (!route.Direct() && route.user.empty()) {
      const ProxyCredentials given = GivenProxyCredentials();
      route.user = given.user;
      route.password = given.password;
    }
  }
  curl_easy_setopt(h, CURLOPT_PROXY, route.proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, route.noProxy.c_str());
  if (route.Direct()) return;
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!route.user.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, route.user.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, route.password.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  }
}

void ApplyTrust(CURL* h) {
  const TrustStore store = TrustedStore();
  if (store.file.empty() && store.folder.empty()) return;  // the TLS library's own store
  // Null leaves libcurl's built-in store out as well.
  curl_easy_setopt(h, CURLOPT_CAINFO, store.file.empty() ? nullptr : store.file.c_str());
#ifndef _WIN32
  curl_easy_setopt(h, CURLOPT_CAPATH, store.folder.empty() ? nullptr : store.folder.c_str());
#endif
}

// Why the server's certificate was refused: the verification code when the
// TLS library gives one, else what its words say (the host name is checked
// after the chain, and Windows' TLS gives no code).
Failure CertificateFailure(CURL* h, std::string_view words) {
  long verifyCode = 0;
  curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verifyCode);
  // libcurl reports its own host-name check as "unspecified" (1).
  const Failure byCode = CertificateFailureOf(verifyCode);
  if (byCode != Failure::None && byCode != Failure::Refusal) return byCode;
  const std::string lower = LowerAscii(words);
  if (lower.find("host name") != std::string::npos || lower.find("wrong_principal") != std::string::npos) {
    return Failure::CertificateForOtherHost;
  }
  if (lower.find("expired") != std::string::npos) return Failure::ExpiredCertificate;
  if (lower.find("untrusted") != std::string::npos || lower.find("issuer") != std::string::npos) {
    return Failure::UnknownAuthority;
  }
  return Failure::Refusal;
}

// A 407 came from the proxy, not from the server: no reply of the server's.
bool ProxyWantsLogin(CURL* h, const Request& request, long status) {
  long connectStatus = 0;
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  if (connectStatus == 407) return true;
  if (status != 407) return false;
  return !request.proxy.empty() || (!request.direct && !SystemProxyFor(request.url).Direct());
}

void ApplyOptions(CURL* h, const Request& request, std::uint64_t cap, bool toFile) {
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  // Paths go on the wire as the service wrote them ("//" included).
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  // Certificates and host names are always checked: the signed-in user's
  // cookies must never reach an impostor.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.followRedirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, request.redirectProtocols.c_str());
    // Credentials never follow to another host (libcurl also keeps a
    // caller's Cookie and Authorization headers to the first host).
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  }
  ApplyProxy(h, request);
  ApplyTrust(h);
  if (!request.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  if (!request.agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.agent.c_str());

  if (request.verb == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (request.bodyLength > 0 || request.sendBody) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.bodyLength > 0 ? request.body : "");
  }
  if (request.verb != "GET" || request.bodyLength > 0) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.verb.c_str());

  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeout);
  if (request.verb != "HEAD") curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
  if (toFile) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, FileBufferSize);
}

} // namespace

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsPassing(Failure failure) {
  return failure == Failure::Refused || failure == Failure::TimedOut || failure == Failure::Reset ||
         failure == Failure::CutShort;
}

Bounds DefaultBounds() {
  std::lock_guard lock(g_boundsMutex);
  return g_bounds;
}

void SetDefaultBounds(const Bounds& bounds) {
  std::lock_guard lock(g_boundsMutex);
  g_bounds = bounds;
}

bool MemorySink::Write(const std::uint8_t* data, std::size_t size) {
  try {
    // Grown by doubling as a vector would, but never past the cap: what the
    // sink holds stays within it.
    const std::size_t needed = m_body.size() + size;
    if (needed > m_body.capacity()) {
      std::size_t room = std::max(needed, m_body.capacity() * 2);
      const std::uint64_t cap = m_cap > 0 ? m_cap : m_boundsCap;
      if (cap > 0) room = std::max(needed, static_cast<std::size_t>(std::min<std::uint64_t>(room, cap)));
      m_body.reserve(room);
    }
    m_body.insert(m_body.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    m_writeFailure = Failure::Storage;
    return false;
  }
  m_highWater = std::max(m_highWater, m_body.capacity());
  return true;
}

void MemorySink::Restart() { m_body.clear(); }

void MemorySink::Announced(std::uint64_t length) {
  const std::uint64_t cap = m_cap > 0 ? m_cap : m_boundsCap;
  const std::uint64_t room = cap > 0 ? std::min(length, cap) : length;
  if (room <= m_body.capacity()) return;
  try {
    m_body.reserve(static_cast<std::size_t>(room));
    m_highWater = std::max(m_highWater, m_body.capacity());
  } catch (const std::bad_alloc&) {
    // The body then grows as it comes.
  }
}

ByteBuffer MemorySink::TakeBody() {
  ByteBuffer body = std::move(m_body);
  m_body.clear();
  return body;
}

void MemorySink::Clear() {
  m_body.clear();
  m_body.shrink_to_fit();
}

FileSink::FileSink(std::filesystem::path path, std::uint64_t cap) : m_path(std::move(path)), m_cap(cap) {
  m_fd = OpenFile(m_path, OpenMode::CreateNew);
  // A file that was there before is not the sink's to remove.
  if (m_fd < 0) m_keep = true;
}

FileSink::~FileSink() {
  if (m_fd >= 0) CloseFile(m_fd);
  if (!m_keep) Discard();
}

bool FileSink::Write(const std::uint8_t* data, std::size_t size) {
  if (m_fd < 0) {
    m_writeFailure = Failure::Storage;
    return false;
  }
  m_highWater = std::max(m_highWater, size);
  if (!WriteAll(m_fd, std::span<const std::uint8_t>(data, size))) {
    m_writeFailure = Failure::Storage;
    return false;
  }
  m_size += size;
  return true;
}

void FileSink::Restart() {
  if (m_fd < 0 || m_size == 0) return;
  if (TruncateFile(m_fd)) m_size = 0;
}

ByteBuffer FileSink::Head(std::size_t count) const {
  ByteBuffer head;
  const int fd = OpenFile(m_path, OpenMode::Read);
  if (fd < 0) return head;
  head.resize(count);
  const long long got = ReadAt(fd, head.data(), count, 0);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  CloseFile(fd);
  return head;
}

bool FileSink::ReadAll(ByteBuffer& out) const {
  out.clear();
  const int fd = OpenFile(m_path, OpenMode::Read);
  if (fd < 0) return false;
  out.resize(static_cast<std::size_t>(m_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const long long got = ReadAt(fd, out.data() + done, out.size() - done, done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  CloseFile(fd);
  return done == out.size();
}

bool FileSink::Finish() {
  if (m_fd < 0) return false;
  const bool ok = CloseFile(m_fd);
  m_fd = -1;
  return ok;
}

void FileSink::Discard() {
  if (m_fd >= 0) {
    CloseFile(m_fd);
    m_fd = -1;
  }
  std::error_code ignored;
  std::filesystem::remove(m_path, ignored);
  m_keep = true;
}

Result Perform(const Request& request, BodySink& sink) {
  Result result;
  const Bounds bounds = DefaultBounds();
  const bool toFile = sink.ToFile();
  const std::uint64_t cap = sink.Cap() > 0 ? sink.Cap() : (toFile ? bounds.fileCap : bounds.memoryCap);
  std::unique_ptr<CURL, EasyDeleter> own;
  if (request.useCookieStore) {
    GlobalInit();
    own.reset(curl_easy_init());
    if (own) CookieStore::Instance().Attach(own.get());
  }
  CURL* h = request.useCookieStore ? own.get() : KeptHandle();
  if (!h && !request.useCookieStore) {
    own.reset(curl_easy_init());
    h = own.get();
  }
  if (!h) {
    result.failure = Failure::Storage;
    return result;
  }
  sink.Restart();
  sink.Bound(cap);
  ApplyOptions(h, request, cap, toFile);

  curl_slist* list = nullptr;
  for (const std::string& line : request.headerLines) list = curl_slist_append(list, line.c_str());
  for (const char* own : {"accept", "expect", "content-type"}) {
    const bool named = std::any_of(request.headerLines.begin(), request.headerLines.end(),
                                   [own](const std::string& line) { return Names(line, own); });
    if (!named) list = curl_slist_append(list, (std::string(own) + ":").c_str());
  }
  std::unique_ptr<curl_slist, SlistDeleter> headerList(list);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

  Exchange exchange;
  exchange.sink = &sink;
  exchange.cap = cap;
  exchange.headOnly = request.verb == "HEAD";
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  // Not CURLOPT_TIMEOUT: that would also run out while the worker is paused.
  Watch watch(h, request.sendTimeout, request.receiveTimeout, bounds);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);

  std::vector<StoredCookie> before;
  if (request.useCookieStore) before = CookieStore::Snapshot(h);
  const CURLcode code = curl_easy_perform(h);
  if (request.useCookieStore) {
    const auto changes = CookieStore::Changes(before, CookieStore::Snapshot(h));
    if (!changes.empty()) CookieStore::Instance().NotifyResponseCookies(changes);
  }
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  char* finalUrl = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl) result.finalUrl = finalUrl;

  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (ProxyWantsLogin(h, request, status)) {
      result.failure = Failure::ProxyLogin;
      return result;
    }
    result.status = static_cast<int>(status);
    result.headerBlock = std::move(exchange.headerBlock);
    if (status <= 0) result.failure = Failure::Reset;
    return result;
  }
  if (exchange.failure != Failure::None) {
    result.failure = exchange.failure;
  } else if (code == CURLE_ABORTED_BY_CALLBACK && watch.failure != Failure::None) {
    result.failure = watch.failure;
  } else if (code == CURLE_FILESIZE_EXCEEDED) {
    result.failure = Failure::TooLarge;
  } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
    result.failure = CertificateFailure(h, error);
  } else if (ProxyWantsLogin(h, request, 0)) {
    result.failure = Failure::ProxyLogin;
  } else {
    result.failure = FailureOf(code);
  }
  result.error = error[0] ? error : curl_easy_strerror(code);
  return result;
}

void CloseThreadConnections() {
  if (CURL* handle = ThreadHandle()) {
    SetThreadHandle(nullptr);
    curl_easy_cleanup(handle);
  }
}

std::string HeaderLinesOf(std::string_view headerBlock) {
  std::string lines;
  std::size_t i = 0;
  while (i < headerBlock.size()) {
    std::size_t end = headerBlock.find("\r\n", i);
    if (end == std::string_view::npos) end = headerBlock.size();
    const std::string_view line = headerBlock.substr(i, end - i);
    i = end + 2;
    if (line.empty() || line.starts_with("HTTP/")) continue;
    lines.append(line);
    lines.append("\r\n");
  }
  return lines;
}

int RetryAfterSeconds(std::string_view headerBlock) {
  for (std::size_t i = 0; i < headerBlock.size();) {
    std::size_t end = headerBlock.find("\r\n", i);
    if (end == std::string_view::npos) end = headerBlock.size();
    const std::string_view value = ValueOf(headerBlock.substr(i, end - i), "retry-after");
    i = end + 2;
    if (value.empty()) continue;
    if (value.front() < '0' || value.front() > '9') return -1;  // an HTTP date
    long seconds = 0;
    for (char c : value) {
      if (c < '0' || c > '9') break;
      seconds = std::min(seconds * 10 + (c - '0'), 1L << 20);
    }
    return static_cast<int>(seconds);
  }
  return -1;
}

std::string UrlOnHost(std::string_view hostAndPort, std::string_view path) {
  std::string encoded = path.starts_with("/") ? "" : "/";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '#' || c == '\\') {
      static constexpr char Hex[] = "0123456789ABCDEF";
      encoded += '%';
      encoded += Hex[byte >> 4];
      encoded += Hex[byte & 0x0F];
    } else {
      encoded += c;
    }
  }
  std::string url;
  CURLU* parser = curl_url();
  if (!parser) return url;
  const std::string authority = "http://" + std::string(hostAndPort) + "/";
  char* joined = nullptr;
  char* host = nullptr;
  // The host comes from hostAndPort alone: anything after it would be a path.
  if (hostAndPort.find_first_of("/\\@?#") == std::string_view::npos &&
      curl_url_set(parser, CURLUPART_URL, authority.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parser, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0' &&
      curl_url_set(parser, CURLUPART_PATH, encoded.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parser, CURLUPART_URL, &joined, 0) == CURLUE_OK) {
    url = joined;
  }
  curl_free(joined);
  curl_free(host);
  curl_url_cleanup(parser);
  return url;
}

std::string ProxyForScheme(std::string_view proxyList, std::string_view scheme) {
  std::string forAll;
  std::size_t i = 0;
  while (i < proxyList.size()) {
    const std::size_t end = proxyList.find_first_of(" ;", i);
    const std::string_view entry = proxyList.substr(i, end == std::string_view::npos ? end : end - i);
    i = end == std::string_view::npos ? proxyList.size() : end + 1;
    if (entry.empty()) continue;
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (forAll.empty()) forAll = entry;
      continue;
    }
    if (LowerAscii(entry.substr(0, equals)) == LowerAscii(scheme) && equals + 1 < entry.size()) {
      return std::string(entry.substr(equals + 1));
    }
  }
  return forAll;
}

} // namespace platform::transfer
