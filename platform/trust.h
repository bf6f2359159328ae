#pragma once

#include "platform/transfer.h"
#include "platform/types.h"

#include <string>
#include <string_view>
#include <vector>

// The one decision of which certificates are trusted: the download layer
// (libcurl) and the browser's certificate check both ask the same store, so
// that a root the system trusts (a company's inspecting proxy adds one) is
// trusted by both and one it does not by neither.
namespace platform {

// Empty file and folder: the TLS library's own store (Windows' system store).
struct TrustStore {
  std::string file;    // a bundle of PEM certificates
  std::string folder;  // hashed certificate files, as OpenSSL reads them
};

// SSL_CERT_FILE and SSL_CERT_DIR when set, as OpenSSL reads them (one of
// them alone names the whole store); else the system's bundle and folder.
TrustStore TrustedStore();

// The failure an X509 verification code stands for (OpenSSL's numbering,
// which libcurl reports too): expired or not yet valid, another host, an
// authority the store does not hold; other faults are a refusal. None for 0.
transfer::Failure CertificateFailureOf(long verifyCode);

#ifndef _WIN32
// A server's chain (DER, the server's own certificate first) checked against
// TrustedStore for host, as libcurl checks it: the chain first, then the
// name. None when trusted.
transfer::Failure CheckCertificateChain(const std::vector<ByteBuffer>& chain, std::string_view host);
#endif

} // namespace platform
