// One trust decision for both halves of the program, against openssl's own
// TLS server: certificates made with the openssl command by a local
// authority, and a private copy of the system's store (SSL_CERT_FILE) that
// holds that authority or not. The download layer and the browser's
// certificate check must say the same of each server, and name the fault.
#include "engine/engine.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/http_request.h"
#include "platform/trust.h"
#include "tests/support/debian_servers.h"
#include "tests/support/files_testing.h"
#include "tests/support/service_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using platform::transfer::Failure;
using testing_support::LocalAuthority;
using testing_support::Openssl;
using testing_support::OpensslServer;
using testing_support::ScopedEnvironment;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The DER certificates of a PEM file, as the browser hands a chain over.
std::vector<platform::ByteBuffer> DerChain(const fs::path& folder, const fs::path& pem) {
  std::vector<platform::ByteBuffer> chain;
  const std::string text = Slurp(pem);
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  const std::string end = "-----END CERTIFICATE-----";
  int n = 0;
  for (std::size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1), ++n) {
    const std::size_t stop = text.find(end, at);
    const std::string part = "part" + std::to_string(n);
    std::ofstream(folder / (part + ".pem")) << text.substr(at, stop + end.size() - at) << "\n";
    Openssl(folder, "x509 -in " + part + ".pem -outform der -out " + part + ".der");
    const std::string der = Slurp(folder / (part + ".der"));
    chain.emplace_back(der.begin(), der.end());
  }
  return chain;
}

class Trust : public testing::Test {
protected:
  // Both stores start from the system store's file; photo.jpg is what the TLS server serves from
  // the site folder.
  Trust() {
    // The private stores: a copy of the system's with the local authority
    // added, and a plain copy without it.
    const std::string system = Slurp(platform::TrustedStore().file);
    std::ofstream(m_folder / "with-authority.crt", std::ios::binary) << system << Slurp(authority.Certificate());
    std::ofstream(m_folder / "system-copy.crt", std::ios::binary) << system;
    std::ofstream(m_site / "photo.jpg", std::ios::binary) << "a photo";
  }
  ~Trust() override { platform::transfer::CloseThreadConnections(); }

  // The store both halves trust for the rest of the test.
  std::unique_ptr<ScopedEnvironment> TrustOnly(const std::string& bundle) {
    m_directory = std::make_unique<ScopedEnvironment>("SSL_CERT_DIR", std::nullopt);
    return std::make_unique<ScopedEnvironment>("SSL_CERT_FILE", (m_folder / bundle).string());
  }

  testing_support::TemporaryFolder m_temporary{"trust"};
  // Initialised after m_temporary, which is declared before it, so the path already exists.
  const fs::path m_folder = m_temporary.Path();
  const fs::path m_site = [this] {
    fs::create_directory(m_folder / "site");
    return m_folder / "site";
  }();
  // Made in the temporary folder, alongside its configuration, index and serial files.
  LocalAuthority authority{m_folder};
  std::unique_ptr<ScopedEnvironment> m_directory;
};

TEST_F(Trust, BothLayersTrustWhatTheStoreTrustsAndNameWhatIsWrong) {
  ASSERT_TRUE(authority.Made()) << Slurp(m_folder / "openssl.log");
  LocalAuthority stranger(m_folder, "stranger");
  ASSERT_TRUE(stranger.Made()) << Slurp(m_folder / "openssl.log");
  struct Case {
    const char* what;
    fs::path certificate;
    const char* store;
    Failure failure;
  };
  const Case cases[] = {
      {"the local authority is in the store", authority.Issue("good", "DNS:localhost"), "with-authority.crt",
       Failure::None},
      {"the local authority is not in the store", authority.Issue("good2", "DNS:localhost"), "system-copy.crt",
       Failure::UnknownAuthority},
      {"signed by an authority nobody added", stranger.Issue("other", "DNS:localhost"), "with-authority.crt",
       Failure::UnknownAuthority},
      {"expired", authority.Issue("old", "DNS:localhost", true), "with-authority.crt", Failure::ExpiredCertificate},
      {"made out to another host", authority.Issue("elsewhere", "DNS:elsewhere.example"), "with-authority.crt",
       Failure::CertificateForOtherHost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.certificate.empty()) << Slurp(m_folder / "openssl.log");
    const auto store = TrustOnly(c.store);
    // Issue writes the key beside the certificate, as name.key.
    fs::path key = c.certificate;
    key.replace_extension(".key");
    OpensslServer server(m_site, c.certificate, key);
    ASSERT_TRUE(server.Running()) << server.Problem();

    platform::HttpRequest object;
    object.Open("GET", "https://localhost:" + std::to_string(server.Port()) + "/photo.jpg", false);
    object.Send(std::string());
    // Drops the kept connection so the next case's server and store are checked from a fresh
    // handshake.
    platform::transfer::CloseThreadConnections();
    EXPECT_EQ(c.failure, object.Failure());
    // A refused server must leave the body empty; only a trusted one delivers the photo.
    EXPECT_EQ(c.failure == Failure::None ? "a photo" : "", platform::ToText(object.ResponseBody()));
    // The browser's check says the same of the same chain.
    EXPECT_EQ(c.failure, platform::CheckCertificateChain(DerChain(m_folder, c.certificate), "localhost"));
  }
}

TEST_F(Trust, ARefusedPhotoIsListedWithTheHttpsAddressARedirectLedTo) {
  ASSERT_TRUE(authority.Made()) << Slurp(m_folder / "openssl.log");
  // Issued with fixed past dates, so the server presents an out-of-date certificate.
  const fs::path old = authority.Issue("old", "DNS:localhost", true);
  ASSERT_FALSE(old.empty()) << Slurp(m_folder / "openssl.log");
  const auto store = TrustOnly("with-authority.crt");
  OpensslServer server(m_site, old, m_folder / "old.key");
  ASSERT_TRUE(server.Running()) << server.Problem();
  const std::string refused = "https://localhost:" + std::to_string(server.Port()) + "/photo.jpg";

  testing_support::ServiceFixture fixture(album_service::DemoData());
  // Every photo of the first album is sent on to the https server.
  fixture.service.AddFault(album_service::Fault::Matching(std::string(album_service::PhotoHostPrimary), "1001")
                               .WithStatus(302)
                               .WithHeader("Location", refused));
  fixture.SignInBrowser("demo");
  const engine::Session session(fixture.service.SignIn("demo").info);
  struct : engine::ListingEvents, engine::RunEvents {
    void LogLine(std::string_view utf8) override { log += utf8; }
    std::string log;
  } events;
  const engine::Listing listing =
      engine::ListAlbums(fixture.config, fixture.config.AlbumSiteRoot + "demo/", session, {}, events);
  ASSERT_FALSE(listing.Failed()) << events.log;
  engine::RunOptions options;
  options.account = "demo";
  const fs::path root = m_folder / "albums";
  options.saveRootForNextAlbum = [root] { return root; };
  engine::RunControl control;
  const engine::RunResult run =
      engine::DownloadRun(fixture.config, {listing.albums.at(0)}, options, session, control, events);

  EXPECT_EQ(0, run.saved);
  ASSERT_EQ(6u, run.failures.size());
  // The failure records the https address the redirect led to, not the original photo address.
  EXPECT_EQ(refused, run.failures.front().address);
  EXPECT_EQ(Failure::ExpiredCertificate, run.failures.front().failure.transfer);
  const std::string list = Slurp(root / "demo" / platform::PathOfUtf8("下载失败列表.txt"));
  // The list line holds the address, a tab, status 0, a tab, then the words for an out-of-date
  // certificate.
  EXPECT_NE(std::string::npos, list.find(refused + "\t0\t网站的证书已过期或尚未生效")) << list;
  EXPECT_NE(std::string::npos, events.log.find("证书已过期")) << events.log;
}

} // namespace
