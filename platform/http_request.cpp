#include "platform/http_request.h"

#include "platform/ascii.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {
namespace {

// What the object sends when the caller sets no User-Agent of its own.
constexpr const char* DefaultAgent = "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)";

// Addresses are taken as the object takes them: http or https, a host, and
// no byte that would have to be escaped first.
bool AcceptableAddress(const std::string& address) {
  if (!std::all_of(address.begin(), address.end(),
                   [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F; })) {
    return false;
  }
  CURLU* url = curl_url();
  if (!url) return false;
  bool ok = curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK;
  char* scheme = nullptr;
  char* host = nullptr;
  if (ok) ok = curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
  if (ok) ok = std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
  if (ok) ok = curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0';
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(url);
  return ok;
}

} // namespace

struct HttpRequest::Impl {
  // Settings, kept across Open as the object keeps them. Milliseconds, 0 no limit.
  long resolveTimeout = 0;
  long connectTimeout = 60000;
  long sendTimeout = 30000;
  long receiveTimeout = 30000;
  // Named proxies; empty: the system's proxy unless direct.
  std::string proxy;
  bool direct = false;
  std::string proxyUser;
  std::string proxyPassword;
  std::string serverUser;
  std::string serverPassword;
  bool followRedirects = true;

  // The opened request.
  bool opened = false;
  std::string verb;
  std::string address;
  std::vector<std::pair<std::string, std::string>> headers;

  // Where the next body goes.
  transfer::BodySink* sink = nullptr;
  std::uint64_t bodyLimit = 0;

  // The response of the last Send; empty unless that Send completed.
  bool answered = false;
  transfer::MemorySink body;
  std::string headerLines;
  std::string finalAddress;
  std::string lastAddress;
  int status = 0;
  transfer::Failure failure = transfer::Failure::None;

  void ResetResponse() {
    answered = false;
    body.Clear();
    headerLines.clear();
    finalAddress.clear();
    lastAddress.clear();
    status = 0;
    failure = transfer::Failure::None;
  }

  void Perform(const void* data, std::size_t length);
};

void HttpRequest::Impl::Perform(const void* data, std::size_t length) {
  ResetResponse();
  transfer::Request request;
  request.url = address;
  request.verb = verb;
  request.body = data;
  request.bodyLength = length;
  request.sendBody = verb == "POST" || verb == "PUT";
  request.followRedirects = followRedirects;
  const std::string scheme = LowerAscii(address).starts_with("https:") ? "https" : "http";
  request.proxy = transfer::ProxyForScheme(proxy, scheme);
  // A list that names no proxy for this scheme means direct for it.
  request.direct = direct || (!proxy.empty() && request.proxy.empty());
  if (!request.proxy.empty()) {
    request.proxyUser = proxyUser;
    request.proxyPassword = proxyPassword;
  }
  request.user = serverUser;
  request.password = serverPassword;

  bool hasAgent = false;
  for (const auto& [name, value] : headers) {
    hasAgent |= LowerAscii(name) == "user-agent";
    request.headerLines.push_back(name + ": " + value);
  }
  if (!hasAgent) request.agent = DefaultAgent;

  // libcurl's connect timeout covers the name lookup as well.
  request.connectTimeout = connectTimeout > 0 ? connectTimeout + std::max(resolveTimeout, 0L) : 0;
  request.sendTimeout = sendTimeout;
  request.receiveTimeout = receiveTimeout;

  body.SetCap(bodyLimit);
  transfer::BodySink& target = sink ? *sink : static_cast<transfer::BodySink&>(body);
  transfer::Result result = transfer::Perform(request, target);
  if (!result.Ok()) {
    ResetResponse();
    failure = result.failure;
    lastAddress = std::move(result.finalUrl);
    return;
  }
  lastAddress = result.finalUrl;
  status = result.status;
  headerLines = transfer::HeaderLinesOf(result.headerBlock);
  finalAddress = std::move(result.finalUrl);
  answered = true;
}

HttpRequest::HttpRequest() : m_impl(std::make_unique<Impl>()) { transfer::GlobalInit(); }

HttpRequest::~HttpRequest() = default;

void HttpRequest::SetTimeouts(int resolve, int connect, int send, int receive) {
  auto limit = [](int value) { return value < 0 ? 0L : static_cast<long>(value); };
  m_impl->resolveTimeout = limit(resolve);
  m_impl->connectTimeout = limit(connect);
  m_impl->sendTimeout = limit(send);
  m_impl->receiveTimeout = limit(receive);
}

void HttpRequest::SetProxy(int setting, const std::string& server) {
  if (setting == ProxyNamed) {
    if (server.empty() || server.find_first_of("\r\n") != std::string::npos) return;
    m_impl->proxy = server;
    m_impl->direct = false;
  } else if (setting == ProxyDefault || setting == ProxyDirect) {
    m_impl->proxy.clear();
    m_impl->direct = setting == ProxyDirect;
  }
}

void HttpRequest::SetCredentials(const std::string& user, const std::string& password, int target) {
  // Kept until replaced, whether given before or after Open.
  if (target == CredentialsForProxy) {
    m_impl->proxyUser = user;
    m_impl->proxyPassword = password;
  } else if (target == CredentialsForServer) {
    m_impl->serverUser = user;
    m_impl->serverPassword = password;
  }
}

void HttpRequest::Open(const std::string& verb, const std::string& address, bool asynchronous) {
  // Open always ends the previous request, so that a rejected address never
  // leaves the object ready to send the old one again.
  m_impl->opened = false;
  m_impl->headers.clear();
  m_impl->ResetResponse();
  if (asynchronous || !IsToken(verb) || !AcceptableAddress(address)) return;
  m_impl->verb = verb;
  m_impl->address = address;
  m_impl->opened = true;
}

void HttpRequest::SetOption(int option, long value) {
  if (option == OptionEnableRedirects) {
    m_impl->followRedirects = value != 0;
  }
}

void HttpRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  if (!m_impl->opened || !IsToken(name) || value.find_first_of("\r\n") != std::string::npos) return;
  // A second header of the same name replaces the first, as the request
  // object this program was written for does.
  // An empty value takes the header out.
  auto& headers = m_impl->headers;
  const std::string lower = LowerAscii(name);
  auto same = std::find_if(headers.begin(), headers.end(),
                           [&](const auto& header) { return LowerAscii(header.first) == lower; });
  if (value.empty()) {
    if (same != headers.end()) headers.erase(same);
  } else if (same != headers.end()) {
    same->second = value;
  } else {
    headers.emplace_back(name, value);
  }
}

void HttpRequest::Send(const ByteBuffer& body) {
  if (!m_impl->opened) return;
  m_impl->Perform(body.data(), body.size());
}

void HttpRequest::Send(const std::string& body) {
  if (!m_impl->opened) return;
  m_impl->Perform(body.data(), body.size());
}

void HttpRequest::SetBodySink(transfer::BodySink* sink) { m_impl->sink = sink; }

void HttpRequest::SetBodyLimit(std::uint64_t bytes) { m_impl->bodyLimit = bytes; }

ByteBuffer HttpRequest::ResponseBody() const { return m_impl->answered ? m_impl->body.Body() : ByteBuffer{}; }

ByteBuffer HttpRequest::TakeResponseBody() {
  if (!m_impl->answered) return {};
  return m_impl->body.TakeBody();
}

std::string HttpRequest::GetAllResponseHeaders() const {
  return m_impl->answered ? m_impl->headerLines : std::string{};
}

int HttpRequest::Status() const { return m_impl->answered ? m_impl->status : 0; }

std::string HttpRequest::FinalAddress() const { return m_impl->answered ? m_impl->finalAddress : std::string{}; }

std::string HttpRequest::LastAddress() const { return m_impl->lastAddress; }

transfer::Failure HttpRequest::Failure() const { return m_impl->failure; }

} // namespace platform
