#include "platform/trust.h"

#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

} // namespace

TrustStore TrustedStore() {
  TrustStore store{Variable("SSL_CERT_FILE"), Variable("SSL_CERT_DIR")};
  if (!store.file.empty() || !store.folder.empty()) return store;
#ifndef _WIN32
  std::error_code ignored;
  // The bundle each family of distributions keeps.
  for (const char* bundle : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                             "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem"}) {
    if (std::filesystem::is_regular_file(bundle, ignored)) {
      store.file = bundle;
      break;
    }
  }
  if (std::filesystem::is_directory("/etc/ssl/certs", ignored)) store.folder = "/etc/ssl/certs";
#endif
  return store;
}

transfer::Failure CertificateFailureOf(long verifyCode) {
  using transfer::Failure;
  // X509_V_ERR_* values, stable across OpenSSL releases.
  switch (verifyCode) {
  case 0: return Failure::None;
  case 9:   // certificate is not yet valid
  case 10:  // certificate has expired
    return Failure::ExpiredCertificate;
  case 62:  // host name mismatch
  case 64:  // IP address mismatch
    return Failure::CertificateForOtherHost;
  case 2:   // unable to get issuer certificate
  case 18:  // self-signed certificate
  case 19:  // self-signed certificate in chain
  case 20:  // unable to get local issuer certificate
  case 21:  // unable to verify the first certificate
  case 27:  // certificate not trusted
    return Failure::UnknownAuthority;
  default: return Failure::Refusal;
  }
}

} // namespace platform
