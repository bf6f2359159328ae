/*
 * Keeps sessions, connections and requests as HandleObjects in a mutex-guarded registry and hands
 * out their raw pointers as handles; every call that takes a handle, except InternetCloseHandle,
 * first checks it through Live. InternetConnect and HttpOpenRequest each copy their parent object
 * whole, so agent, proxy and timeouts flow down as they stood at that moment, and a later change
 * to the parent never reaches an existing child. HttpSendRequest turns the request object into a
 * transfer::Request, runs the whole transfer into the object's MemorySink and keeps the header
 * block; InternetReadFile and HttpQueryInfo then hand out what arrived until the next send or the
 * close.
 */
#include "platform/inet.h"

#include "platform/ascii.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform::inet {

// One type serves all three kinds, so a child is made by copying its parent and then setting its
// kind and its own fields; fields of the other kinds ride along unused.
struct HandleObject {
  enum class Kind { Internet, Connection, Request };
  Kind kind = Kind::Internet;

  // Session settings, passed on to the handles opened from this one.
  std::string agent;
  int accessType = OpenTypeDirect;
  std::string proxyList;
  std::string proxyBypass;
  // Milliseconds, copied into the transfer at send time; InternetSetOption changes them on one
  // handle only.
  long connectTimeout = 60000;
  long sendTimeout = 60000;
  long receiveTimeout = 60000;

  // Connection.
  std::string host;
  // 0 means the scheme's default, chosen at send time from FlagSecure: 443 with it, 80 without.
  int port = 0;
  std::string user;
  std::string password;

  // Request.
  std::string verb;
  std::string path;
  // True only for exactly "HTTP/1.0"; an empty version or "HTTP/1.1" leaves it false.
  bool http10 = false;
  // Read at send time for FlagSecure, FlagNoAutoRedirect, the two redirect flags and
  // FlagNoCookies; other bits are kept but not read by these calls.
  std::uint32_t flags = 0;

  // Response of the last send; the body is handed out from readOffset on.
  bool sent = false;
  std::string headerBlock;
  transfer::MemorySink body;
  std::size_t readOffset = 0;
  transfer::Failure failure = transfer::Failure::None;

  // Runs at the start of every send and again when the transfer fails, so an earlier response
  // never survives a later send.
  void ResetResponse() {
    sent = false;
    headerBlock.clear();
    body.Clear();
    readOffset = 0;
    failure = transfer::Failure::None;
  }
};

namespace {

std::mutex g_handlesMutex;
// A pointer that is not in this set, whether closed or never issued, is refused before it is
// dereferenced.
std::unordered_set<HandleObject*> g_handles;

// The registry takes ownership; only InternetCloseHandle deletes the object.
Handle Register(std::unique_ptr<HandleObject> object) {
  std::lock_guard lock(g_handlesMutex);
  HandleObject* raw = object.release();
  g_handles.insert(raw);
  return raw;
}

// Gives null for a null, unregistered or wrong-kind handle, so a connection handle passed where a
// request is wanted fails just like a closed one; the kind is read only after membership is
// confirmed.
HandleObject* Live(Handle handle, HandleObject::Kind kind) {
  std::lock_guard lock(g_handlesMutex);
  if (!handle || !g_handles.contains(handle) || handle->kind != kind) return nullptr;
  return handle;
}

// Colons and brackets are not accepted, so "host:8080" or a bracketed IPv6 literal is refused.
bool IsHostByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// Printable ASCII without the space.
bool IsPathByte(unsigned char c) { return c > 0x20 && c < 0x7F; }

// Up to the first CR or LF: a value never carries a line break onto the wire.
std::string FirstLine(std::string_view text) {
  // "agent\r\nX: y" becomes "agent"; text with no break comes back whole.
  return std::string(text.substr(0, std::min(text.find_first_of("\r\n"), text.size())));
}

// Only spaces and tabs are trimmed: "  a b  " gives "a b", and all blanks give an empty string.
std::string TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// One libcurl header per non-empty line: an empty line would end the
// request's headers on the wire.
std::vector<std::string> HeaderLines(std::string_view block) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < block.size()) {
    // CR and LF each end a line, so a CR LF pair leaves an empty line between them, which the
    // check below skips.
    std::size_t end = block.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = block.substr(i, end - i);
    i = end + 1;
    const std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos) continue;
    const std::string name = TrimBlanks(line.substr(0, colon));
    // Lines whose name, once trimmed, is not a token are dropped rather than sent.
    if (!IsToken(name)) continue;
    // libcurl reads "Name:" as "drop this header" and "Name;" as an empty value.
    const std::string value = TrimBlanks(line.substr(colon + 1));
    // Other lines go on as given, untrimmed; "X-Empty:   " goes as "X-Empty;".
    lines.push_back(value.empty() ? name + ";" : std::string(line));
  }
  return lines;
}

// "a.com;b.com c.com" becomes "a.com,b.com,c.com"; each separator maps to one comma, so repeated
// separators leave empty entries.
std::string ProxyBypassList(std::string_view bypass) {
  std::string list;
  for (char c : bypass) list += (c == ';' || c == ' ') ? ',' : c;
  return list;
}

} // namespace

// The trailing flags are ignored. The proxy list is kept as given and split per scheme only at
// send time.
Handle InternetOpen(std::string_view agent, int accessType, std::string_view proxyName, std::string_view proxyBypass,
                    std::uint32_t) {
  if (accessType != OpenTypePreconfig && accessType != OpenTypeDirect && accessType != OpenTypeProxy) return nullptr;
  if (accessType == OpenTypeProxy && proxyName.empty()) return nullptr;
  auto session = std::make_unique<HandleObject>();
  session->kind = HandleObject::Kind::Internet;
  session->agent = FirstLine(agent);
  session->accessType = accessType;
  session->proxyList = proxyName;
  session->proxyBypass = proxyBypass;
  return Register(std::move(session));
}

Handle InternetConnect(Handle internet, std::string_view host, int port, std::string_view user,
                       std::string_view password, int service, std::uint32_t, std::uintptr_t) {
  HandleObject* session = Live(internet, HandleObject::Kind::Internet);
  // Only the HTTP service is accepted; a port of 0 is kept and resolved at send time.
  if (!session || service != ServiceHttp) return nullptr;
  if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) { return IsHostByte(c); })) return nullptr;
  if (port < 0 || port > 65535) return nullptr;
  auto connection = std::make_unique<HandleObject>(*session);
  connection->kind = HandleObject::Kind::Connection;
  connection->host = host;
  connection->port = port;
  connection->user = user;
  connection->password = password;
  return Register(std::move(connection));
}

// Referrer, accept types and context are ignored.
Handle HttpOpenRequest(Handle connection, std::string_view verb, std::string_view path, std::string_view version,
                       std::string_view, const char* const*, std::uint32_t flags, std::uintptr_t) {
  HandleObject* parent = Live(connection, HandleObject::Kind::Connection);
  if (!parent) return nullptr;
  if (verb.empty()) verb = "GET";
  if (!std::all_of(verb.begin(), verb.end(), [](char c) { return IsTokenByte(static_cast<unsigned char>(c)); })) return nullptr;
  // A fragment never goes on the wire.
  path = path.substr(0, std::min(path.find('#'), path.size()));
  // The path is checked after the fragment is cut, so a path of "#x" becomes empty and is refused.
  if (!path.starts_with("/")) return nullptr;
  if (!std::all_of(path.begin(), path.end(), [](char c) { return IsPathByte(static_cast<unsigned char>(c)); })) {
    return nullptr;
  }
  if (!version.empty() && version != "HTTP/1.1" && version != "HTTP/1.0") return nullptr;
  auto request = std::make_unique<HandleObject>(*parent);
  request->kind = HandleObject::Kind::Request;
  request->verb = verb;
  request->path = path;
  request->http10 = version == "HTTP/1.0";
  request->flags = flags;
  return Register(std::move(request));
}

bool HttpSendRequest(Handle handle, std::string_view headers, const void* body, std::size_t length) {
  HandleObject* request = Live(handle, HandleObject::Kind::Request);
  if (!request) return false;
  // Cleared before anything can fail, so a failed send leaves nothing of the previous response
  // either.
  request->ResetResponse();

  transfer::Request transfer;
  const bool secure = (request->flags & FlagSecure) != 0;
  const std::string scheme = secure ? "https" : "http";
  const int port = request->port != 0 ? request->port : (secure ? 443 : 80);
  transfer.url = scheme + "://" + request->host + ":" + std::to_string(port) + request->path;
  transfer.verb = request->verb;
  transfer.http10 = request->http10;
  transfer.headerLines = HeaderLines(headers);
  transfer.body = body;
  transfer.bodyLength = length;
  // Only POST sends the body; any other verb ignores body and length.
  transfer.sendBody = request->verb == "POST";
  if (!(request->flags & FlagNoAutoRedirect)) {
    transfer.followRedirects = true;
    // An http request without FlagIgnoreRedirectToHttps gets "http"; with it, "http,https". An
    // https request without FlagIgnoreRedirectToHttp gets "https"; with it, "http,https".
    const bool toHttps = !secure ? (request->flags & FlagIgnoreRedirectToHttps) != 0 : true;
    const bool toHttp = secure ? (request->flags & FlagIgnoreRedirectToHttp) != 0 : true;
    transfer.redirectProtocols = toHttps && toHttp ? "http,https" : (toHttps ? "https" : "http");
  }
  // OpenTypePreconfig sets neither field, leaving the proxy empty and direct false.
  if (request->accessType == OpenTypeDirect) {
    transfer.direct = true;
  } else if (request->accessType == OpenTypeProxy) {
    transfer.proxy = transfer::ProxyForScheme(request->proxyList, scheme);
    transfer.noProxy = ProxyBypassList(request->proxyBypass);
  }
  transfer.user = request->user;
  transfer.password = request->password;
  transfer.agent = request->agent;
  transfer.connectTimeout = request->connectTimeout;
  transfer.sendTimeout = request->sendTimeout;
  transfer.receiveTimeout = request->receiveTimeout;
  transfer.useCookieStore = !(request->flags & FlagNoCookies);

  // No cap is set on the sink here.
  transfer::Result result = transfer::Perform(transfer, request->body);
  // A transfer that broke off (a short body included) leaves nothing behind:
  // a partial page must not pass for the whole one.
  if (!result.Ok()) {
    request->ResetResponse();
    request->failure = result.failure;
    return false;
  }
  request->headerBlock = std::move(result.headerBlock);
  request->sent = true;
  return true;
}

// A read after the whole body was handed out takes 0 bytes, which the caller reads as the end.
bool InternetReadFile(Handle handle, void* buffer, std::uint32_t toRead, std::uint32_t* read) {
  // Zeroed first, so every later failure with a non-null read reports 0 bytes.
  if (read) *read = 0;
  HandleObject* request = Live(handle, HandleObject::Kind::Request);
  if (!request || !request->sent || !read || (!buffer && toRead > 0)) return false;
  const ByteBuffer& body = request->body.Body();
  // With a 10-byte body, offset 8 and toRead 4, take is 2.
  const std::size_t take = std::min<std::size_t>(body.size() - request->readOffset, toRead);
  if (take > 0) std::memcpy(buffer, body.data() + request->readOffset, take);
  request->readOffset += take;
  // Handed out whole: the body is not held any longer than needed.
  if (request->readOffset == body.size()) {
    request->body.Clear();
    request->readOffset = 0;
  }
  *read = static_cast<std::uint32_t>(take);
  return true;
}

bool HttpQueryInfo(Handle handle, int infoLevel, char* buffer, std::uint32_t* length, std::uint32_t*) {
  HandleObject* request = Live(handle, HandleObject::Kind::Request);
  if (!request || !request->sent || !length || infoLevel != QueryRawHeadersCrlf) return false;
  const std::string& block = request->headerBlock;
  // The buffer must hold the terminating zero as well: a 100-byte block with *length 100 fails and
  // sets *length to 101.
  if (!buffer || block.size() + 1 > *length) {
    *length = static_cast<std::uint32_t>(block.size() + 1);
    return false;
  }
  std::memcpy(buffer, block.data(), block.size());
  buffer[block.size()] = '\0';
  *length = static_cast<std::uint32_t>(block.size());
  return true;
}

// Accepts a handle of any kind. The value is capped at 0x7FFFFFFF so that it fits a long.
bool InternetSetOption(Handle handle, int option, unsigned long value) {
  HandleObject* object = Live(handle, HandleObject::Kind::Internet);
  if (!object) object = Live(handle, HandleObject::Kind::Connection);
  if (!object) object = Live(handle, HandleObject::Kind::Request);
  if (!object) return false;
  const long limit = static_cast<long>(std::min<unsigned long>(value, 0x7FFFFFFF));
  switch (option) {
  case OptionConnectTimeout: object->connectTimeout = limit; return true;
  case OptionSendTimeout: object->sendTimeout = limit; return true;
  case OptionReceiveTimeout: object->receiveTimeout = limit; return true;
  default: return false;
  }
}

// An invalid handle also gives None.
transfer::Failure LastTransferFailure(Handle handle) {
  HandleObject* request = Live(handle, HandleObject::Kind::Request);
  return request ? request->failure : transfer::Failure::None;
}

// Erasing under the lock means a second close finds nothing and returns false instead of deleting
// twice. Children are independent copies, so closing a parent leaves them open.
bool InternetCloseHandle(Handle handle) {
  if (!handle) return false;
  {
    std::lock_guard lock(g_handlesMutex);
    if (!g_handles.erase(handle)) return false;
  }
  delete handle;
  return true;
}

} // namespace platform::inet
