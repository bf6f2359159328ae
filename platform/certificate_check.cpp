// OpenSSL is the TLS library of the Linux build only; Windows' libcurl uses
// the system's own.
#ifndef _WIN32
#include "platform/trust.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace platform {
namespace {

// These deleters let each OpenSSL object be freed on every early return below; StackFree also
// frees each certificate the stack still holds.
struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct ContextFree {
  void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct StackFree {
  void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};

// Decodes one DER certificate and returns null when the bytes do not parse. d2i_X509 advances the
// local pointer, so der itself is left as it was.
X509* Parse(const ByteBuffer& der) {
  const unsigned char* data = der.data();
  return d2i_X509(nullptr, &data, static_cast<long>(der.size()));
}

// Loads the file and the folder that TrustedStore names, skipping whichever is empty; a null store
// comes back only when X509_STORE_new fails.
std::unique_ptr<X509_STORE, StoreFree> LoadStore() {
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!store) return store;
  const TrustStore trusted = TrustedStore();
  if (!trusted.file.empty()) X509_STORE_load_file(store.get(), trusted.file.c_str());
  if (!trusted.folder.empty()) X509_STORE_load_path(store.get(), trusted.folder.c_str());
  return store;
}

} // namespace

// The first entry is the leaf and the rest are intermediates. An empty chain or host, an entry
// that does not parse, or a failed setup gives Refusal.
transfer::Failure CheckCertificateChain(const std::vector<ByteBuffer>& chain, std::string_view host) {
  using transfer::Failure;
  if (chain.empty() || host.empty()) return Failure::Refusal;
  std::unique_ptr<X509, CertificateFree> leaf(Parse(chain.front()));
  std::unique_ptr<STACK_OF(X509), StackFree> others(sk_X509_new_null());
  if (!leaf || !others) return Failure::Refusal;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    X509* certificate = Parse(chain[i]);
    // Once pushed, a certificate belongs to the stack. One that fails to push is freed here,
    // because the stack's deleter never sees it.
    if (!certificate || !sk_X509_push(others.get(), certificate)) {
      X509_free(certificate);
      return Failure::Refusal;
    }
  }
  const auto store = LoadStore();
  std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
  if (!store || !context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), others.get()) != 1) {
    return Failure::Refusal;
  }
  // Applies the "ssl_server" defaults, so the chain is checked for the purpose of a TLS server.
  X509_STORE_CTX_set_default(context.get(), "ssl_server");
  if (X509_verify_cert(context.get()) != 1) {
    const Failure failure = CertificateFailureOf(X509_STORE_CTX_get_error(context.get()));
    // An error that CertificateFailureOf maps to None still gives Refusal, so a chain that fails
    // verification never passes.
    return failure == Failure::None ? Failure::Refusal : failure;
  }
  // The name after the chain, as libcurl checks it.
  const std::string name(host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host);
  const bool isAddress = name.find(':') != std::string::npos || name.find_first_not_of("0123456789.") == std::string::npos;
  // With NO_PARTIAL_WILDCARDS a wildcard must fill a whole label, so "*.example.com" can match but
  // "w*.example.com" cannot.
  const int matches = isAddress ? X509_check_ip_asc(leaf.get(), name.c_str(), 0)
                                : X509_check_host(leaf.get(), name.c_str(), name.size(),
                                                  X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr);
  return matches == 1 ? Failure::None : Failure::CertificateForOtherHost;
}

} // namespace platform
#endif
