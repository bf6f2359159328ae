#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Servers from Debian's archive started by a test on loopback: squid as a
// proxy, openssl's own TLS server. Each fails loudly (Running false, with
// the reason) when its program is missing: CI installs it.
namespace testing_support {

// A port on 127.0.0.1 that nothing listens on just now.
int FreeLoopbackPort();
// Whether something accepts connections on 127.0.0.1:port.
bool LoopbackPortAnswers(int port);

// A program run in a folder of the caller's, its output into a file there;
// ended (SIGTERM, then SIGKILL) when the object goes.
class ServerProcess {
public:
  ServerProcess() = default;
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  // Starts arguments[0] (looked up in /usr/sbin, /usr/bin and PATH) and
  // waits until port answers; false, with the reason in Problem, when it
  // could not start, ended or never answered.
  bool Start(std::vector<std::string> arguments, const std::filesystem::path& folder, int port);
  const std::string& Problem() const { return m_problem; }
  void Stop();

private:
  int m_pid = -1;
  std::string m_problem;
};

// Debian's squid on 127.0.0.1 and a free port, with a configuration of its
// own in a temporary folder: no cache, its logs there, and a hosts file of
// its own, so that names only it resolves reach the stand-in service through
// it alone. With a user it asks for Basic credentials (407 without them).
// Started in the constructor (a test fails when squid is missing or does not
// answer), stopped in the destructor.
class Squid {
public:
  struct Options {
    std::map<std::string, std::string> hosts;  // name -> address
    std::string user;                          // empty: no credentials asked for
    std::string password;
  };
  explicit Squid(const Options& options);
  ~Squid();
  Squid(const Squid&) = delete;
  Squid& operator=(const Squid&) = delete;

  bool Running() const { return m_running; }
  int Port() const { return m_port; }
  // "http://127.0.0.1:PORT"
  std::string Address() const;
  // What went wrong on the way up, for the failure message.
  const std::string& Problem() const { return m_problem; }
  // The access log as it stands: a line per request, its address included.
  std::string AccessLog() const;
  // Waits until the access log names text (squid writes a line once the
  // reply is done); false after the limit.
  bool WaitForLogged(const std::string& text) const;

private:
  std::filesystem::path m_folder;
  ServerProcess m_process;
  int m_port = 0;
  bool m_running = false;
  std::string m_problem;
};

// Runs an openssl command line in folder (its output appended to
// openssl.log there); false when it failed.
bool Openssl(const std::filesystem::path& folder, const std::string& arguments);

// A certificate authority of the test's own, made and used with the openssl
// command in folder, and the server certificates it signs.
class LocalAuthority {
public:
  explicit LocalAuthority(const std::filesystem::path& folder, const std::string& name = "authority");
  bool Made() const { return m_made; }
  std::filesystem::path Certificate() const { return m_folder / (m_name + ".pem"); }
  // A server certificate for hosts (subjectAltName entries such as
  // "DNS:localhost"), valid now or over dates long past: folder/name.pem
  // holds the certificate, then the authority's, as a server sends them;
  // folder/name.key its key. Empty when openssl failed.
  std::filesystem::path Issue(const std::string& name, const std::string& hosts, bool expired = false);

private:
  std::filesystem::path m_folder;
  std::string m_name;
  bool m_made = false;
};

// openssl s_server -WWW on 127.0.0.1 and a free port: the files of folder
// over https with the given certificate (PEM, with its chain after it) and
// key.
class OpensslServer {
public:
  OpensslServer(const std::filesystem::path& folder, const std::filesystem::path& certificate,
                const std::filesystem::path& key);
  bool Running() const { return m_running; }
  int Port() const { return m_port; }
  const std::string& Problem() const { return m_process.Problem(); }

private:
  ServerProcess m_process;
  int m_port = 0;
  bool m_running = false;
};

} // namespace testing_support
