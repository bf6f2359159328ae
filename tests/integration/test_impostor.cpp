// An https server whose certificate nobody signed, standing in for an
// impostor: neither a request nor a redirect may reach it with the user's
// cookies, whatever certificate errors the caller asks to ignore.
#include "platform/http_request.h"

#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

using platform::HttpRequest;
using testing_support::LoopbackServer;

// A TLS listener on 127.0.0.1 with a fresh self-signed certificate for
// "localhost". It takes one connection, tries the handshake and records
// whether any request bytes arrived after it.
class ImpostorServer {
public:
  // Makes a certificate that signs itself for CN=localhost, valid from an hour ago to an hour
  // ahead so that no date error arises, then binds port 0 on loopback so the kernel picks a free
  // port, which getsockname reads back.
  ImpostorServer() {
    m_key = EVP_RSA_gen(2048);
    m_cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(m_cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(m_cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(m_cert), 3600);
    X509_set_pubkey(m_cert, m_key);
    X509_NAME* name = X509_get_subject_name(m_cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    // Issuer equals subject, so the certificate vouches only for itself and no authority a client
    // knows can have signed it.
    X509_set_issuer_name(m_cert, name);
    X509_sign(m_cert, m_key, EVP_sha256());

    m_context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(m_context, m_cert);
    SSL_CTX_use_PrivateKey(m_context, m_key);

    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 4);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, once the context and the port are set, because Serve uses m_context.
    m_thread = std::thread([this] { Serve(); });
  }

  // Shutting down and closing the listener makes a pending accept fail, so the join returns even
  // when no client ever connected; the OpenSSL objects are freed only after Serve is finished with
  // them.
  ~ImpostorServer() {
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    if (m_thread.joinable()) m_thread.join();
    SSL_CTX_free(m_context);
    X509_free(m_cert);
    EVP_PKEY_free(m_key);
  }

  int Port() const { return m_port; }
  bool Connected() const { return m_connected; }
  bool GotRequestBytes() const { return m_gotBytes; }

private:
  // Takes a single connection. A client that rejects the certificate aborts the handshake, so
  // SSL_accept fails and nothing is read; only a client that completes it could deliver request
  // bytes such as the Cookie line.
  void Serve() {
    const int client = ::accept(m_listener, nullptr, nullptr);
    if (client < 0) return;
    m_connected = true;
    SSL* ssl = SSL_new(m_context);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
      char buffer[256];
      if (SSL_read(ssl, buffer, sizeof buffer) > 0) m_gotBytes = true;
    }
    SSL_free(ssl);
    ::close(client);
  }

  EVP_PKEY* m_key = nullptr;
  X509* m_cert = nullptr;
  SSL_CTX* m_context = nullptr;
  int m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
  // Atomic because the serving thread writes these while the test thread reads them.
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_gotBytes{false};
};

// Every ignore flag the request offers, to show that none of them, alone or together, lets an
// unsigned certificate through.
constexpr long EveryCertificateError = HttpRequest::IgnoreUnknownAuthority | HttpRequest::IgnoreWrongUsage |
                                       HttpRequest::IgnoreNameMismatch | HttpRequest::IgnoreDateInvalid;

TEST(Impostor, AnUnsignedCertificateIsRefusedEvenWhenItsErrorsAreToBeIgnored) {
  ImpostorServer impostor;
  HttpRequest object;
  object.Open("GET", "https://localhost:" + std::to_string(impostor.Port()) + "/", false);
  object.SetOption(HttpRequest::OptionSslErrorIgnoreFlags, EveryCertificateError);
  object.SetRequestHeader("Cookie", "NTES_SESS=secret");
  object.Send(std::string());

  // Status 0 with UnknownAuthority: the TCP connection was made, yet the Cookie header never
  // crossed it.
  EXPECT_EQ(0, object.Status());
  EXPECT_EQ(platform::transfer::Failure::UnknownAuthority, object.Failure());
  EXPECT_TRUE(impostor.Connected());
  EXPECT_FALSE(impostor.GotRequestBytes());
}

TEST(Impostor, ARedirectToItNeverDeliversTheCookie) {
  ImpostorServer impostor;
  LoopbackServer site;
  const std::string target = "https://localhost:" + std::to_string(impostor.Port()) + "/p.jpg";
  site.On("/p.jpg", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(target); });
  site.Start();

  HttpRequest object;
  object.Open("GET", site.Url("/p.jpg"), false);
  object.SetOption(HttpRequest::OptionSslErrorIgnoreFlags, EveryCertificateError);
  object.SetRequestHeader("Cookie", "NTES_SESS=secret");
  object.Send(std::string());

  // The redirect ended with no status and no body, and the site saw only its one request; the
  // impostor got no bytes, so the cookie never reached it.
  EXPECT_EQ(0, object.Status());
  EXPECT_TRUE(object.ResponseBody().empty());
  EXPECT_EQ(1u, site.ReceivedCount());
  EXPECT_FALSE(impostor.GotRequestBytes());
}

} // namespace
