#pragma once

#include "platform/transfer.h"
#include "platform/types.h"

#include <memory>
#include <string>

// The request object the program was written against, on libcurl: set it
// up, Open, set headers, Send, then read the response. A call that fails has
// no effect; a read after a failure gives an empty value. The shared cookie
// store is never used.
namespace platform {

class HttpRequest {
public:
  // SetProxy settings.
  static constexpr int ProxyDefault = 0;
  static constexpr int ProxyDirect = 1;
  static constexpr int ProxyNamed = 2;
  // SetCredentials targets.
  static constexpr int CredentialsForServer = 0;
  static constexpr int CredentialsForProxy = 1;
  // SetOption options and the certificate errors of OptionSslErrorIgnoreFlags.
  static constexpr int OptionSslErrorIgnoreFlags = 4;
  static constexpr int OptionEnableRedirects = 6;
  static constexpr long IgnoreUnknownAuthority = 0x0100;
  static constexpr long IgnoreWrongUsage = 0x0200;
  static constexpr long IgnoreNameMismatch = 0x1000;
  static constexpr long IgnoreDateInvalid = 0x2000;

  HttpRequest();
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Milliseconds; receive is the longest silence while waiting for data.
  void SetTimeouts(int resolve, int connect, int send, int receive);
  // setting 2 names proxy servers (entries as InternetOpen takes them), 1
  // means direct, 0 the system's proxy (as the browser takes it), which is
  // also what an object never told otherwise uses.
  void SetProxy(int setting, const std::string& server);
  // target 1: for the proxy, 0: for the server.
  void SetCredentials(const std::string& user, const std::string& password, int target);
  void Open(const std::string& verb, const std::string& address, bool asynchronous);
  // OptionEnableRedirects: follow redirects (0 or not).
  // OptionSslErrorIgnoreFlags is taken and has no effect: certificates and
  // host names are always verified, so that a redirect to an impostor never
  // receives the caller's cookies.
  void SetOption(int option, long value);
  void SetRequestHeader(const std::string& name, const std::string& value);
  // Sends and waits for the whole response.
  void Send(const ByteBuffer& body);
  void Send(const std::string& body);

  // The next Send writes the body into sink instead of holding it (the
  // caller keeps the sink alive until Send returns); nullptr: in memory.
  void SetBodySink(transfer::BodySink* sink);
  // The most a body held in memory may be; 0: the transfer bounds' cap.
  void SetBodyLimit(std::uint64_t bytes);

  ByteBuffer ResponseBody() const;
  // The same body moved out of the object, which holds none afterwards: for
  // a caller that is done with the object, so that a large body is never
  // held twice.
  ByteBuffer TakeResponseBody();
  // The header lines of the response without its status line, each ending
  // in CR LF.
  std::string GetAllResponseHeaders() const;
  int Status() const;
  // The address the last response came from, after any redirects; empty
  // when the last Send got no response.
  std::string FinalAddress() const;
  // The address the last Send ended at, after any redirects, whether or not
  // it got a response: the https address that refused its certificate, say.
  std::string LastAddress() const;
  // Why the last Send got no whole response (None when it did).
  transfer::Failure Failure() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

} // namespace platform
