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
using testing_support::OpensslServer;
using testing_support::ScopedEnvironment;

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs an openssl command line in folder; false when it failed.
bool Openssl(const fs::path& folder, const std::string& arguments) {
  const std::string command = "cd '" + folder.string() + "' && openssl " + arguments + " >> openssl.log 2>&1";
  return std::system(command.c_str()) == 0;
}

// A certificate authority of the test's own, made and used with the openssl
// command, and the server certificates it signs.
class LocalAuthority {
public:
  explicit LocalAuthority(const fs::path& folder, const std::string& name = "authority") : m_folder(folder), m_name(name) {
    std::ofstream(m_folder / (m_name + ".cnf"))
        << "[ ca ]\ndefault_ca = local\n"
        << "[ local ]\ndir = " << m_folder.string() << "\ndatabase = $dir/" << m_name << ".index\n"
        << "new_certs_dir = $dir\nserial = $dir/" << m_name << ".serial\ndefault_md = sha256\n"
        << "policy = any\ncopy_extensions = none\nunique_subject = no\n"
        << "[ any ]\ncommonName = supplied\n";
    std::ofstream(m_folder / (m_name + ".index"));
    std::ofstream(m_folder / (m_name + ".serial")) << "1000\n";
    m_made = Openssl(m_folder, "req -x509 -newkey rsa:2048 -nodes -keyout " + m_name + ".key -out " + m_name +
                                   ".pem -days 30 -subj '/CN=Orlio Test " + m_name +
                                   "' -addext basicConstraints=critical,CA:TRUE"
                                   " -addext keyUsage=critical,keyCertSign,cRLSign");
  }

  bool Made() const { return m_made; }
  fs::path Certificate() const { return m_folder / (m_name + ".pem"); }

  // A server certificate for hosts (subjectAltName entries such as
  // "DNS:localhost"), valid now or over dates long past; the file holds the
  // certificate, then the authority's, as a server sends them.
  fs::path Issue(const std::string& name, const std::string& hosts, bool expired = false) {
    const std::string extensions = name + ".ext";
    std::ofstream(m_folder / extensions) << "basicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n"
                                         << "subjectAltName = " << hosts << "\n";
    const std::string dates = expired ? "-startdate 20200101000000Z -enddate 20200201000000Z" : "-days 30";
    const bool ok =
        Openssl(m_folder, "req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name + ".csr -subj /CN=" +
                              name) &&
        Openssl(m_folder, "ca -batch -notext -config " + m_name + ".cnf -cert " + m_name + ".pem -keyfile " + m_name +
                              ".key -in " + name + ".csr -out " + name + ".crt " + dates + " -extfile " + extensions);
    if (!ok) return {};
    std::ofstream(m_folder / (name + ".pem"), std::ios::binary)
        << Slurp(m_folder / (name + ".crt")) << Slurp(Certificate());
    return m_folder / (name + ".pem");
  }

private:
  fs::path m_folder;
  std::string m_name;
  bool m_made = false;
};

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
  const fs::path m_folder = m_temporary.Path();
  const fs::path m_site = [this] {
    fs::create_directory(m_folder / "site");
    return m_folder / "site";
  }();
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
    fs::path key = c.certificate;
    key.replace_extension(".key");
    OpensslServer server(m_site, c.certificate, key);
    ASSERT_TRUE(server.Running()) << server.Problem();

    platform::HttpRequest object;
    object.Open("GET", "https://localhost:" + std::to_string(server.Port()) + "/photo.jpg", false);
    object.Send(std::string());
    platform::transfer::CloseThreadConnections();
    EXPECT_EQ(c.failure, object.Failure());
    EXPECT_EQ(c.failure == Failure::None ? "a photo" : "", platform::ToText(object.ResponseBody()));
    // The browser's check says the same of the same chain.
    EXPECT_EQ(c.failure, platform::CheckCertificateChain(DerChain(m_folder, c.certificate), "localhost"));
  }
}

TEST_F(Trust, ARefusedPhotoIsListedWithTheHttpsAddressARedirectLedTo) {
  ASSERT_TRUE(authority.Made()) << Slurp(m_folder / "openssl.log");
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
  EXPECT_EQ(refused, run.failures.front().address);
  EXPECT_EQ(Failure::ExpiredCertificate, run.failures.front().failure.transfer);
  const std::string list = Slurp(root / "demo" / platform::PathOfUtf8("下载失败列表.txt"));
  EXPECT_NE(std::string::npos, list.find(refused + "\t0\t网站的证书已过期或尚未生效")) << list;
  EXPECT_NE(std::string::npos, events.log.find("证书已过期")) << events.log;
}

} // namespace
