/*
 * Starts Debian's squid and the openssl command as child processes for integration tests, each on
 * a loopback port chosen just before. ServerProcess spawns a program inside a given folder, sends
 * its output to a file there, and waits until the program either exits or accepts a connection on
 * its port; Stop sends SIGTERM, then SIGKILL if it does not end. Squid writes a hosts file, a
 * configuration and an optional password file into a fresh temporary folder, runs through
 * ServerProcess, and reads back its access log. LocalAuthority makes a certificate authority with
 * the openssl command and issues server certificates from it, and OpensslServer serves a folder
 * over TLS with one of them.
 */
#include "tests/support/debian_servers.h"

#include "tests/support/files_testing.h"
#include "tests/support/service_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

extern char** environ;

namespace testing_support {
namespace fs = std::filesystem;

// Binding port 0 lets the kernel pick a free port, which getsockname reads back. The probe is
// closed, so the port is only likely free; 0 if bind or getsockname fails.
int FreeLoopbackPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(probe);
  return port;
}

// True only if a TCP connection to the port succeeds at this moment.
bool LoopbackPortAnswers(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return connected;
}

namespace {

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "$1$..." as `openssl passwd -1` makes it, for squid's password file.
std::string PasswordHash(const std::string& password) {
  const std::string command = "openssl passwd -1 '" + password + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string hash;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) hash += buffer;
  ::pclose(pipe);
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  return hash;
}

// Tries up to 100 random names under the temp directory; an empty path means none could be
// created.
fs::path NewFolder() {
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("orlio-squid-" + std::to_string(device() % 1000000000));
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate;
  }
  return {};
}

} // namespace

ServerProcess::~ServerProcess() { Stop(); }

// Looks for the program in /usr/sbin, then /usr/bin; if neither has it, the bare name is left for
// posix_spawnp's PATH search.
bool ServerProcess::Start(std::vector<std::string> arguments, const fs::path& folder, int port) {
  std::string& program = arguments.front();
  for (const char* place : {"/usr/sbin/", "/usr/bin/"}) {
    if (::access((place + program).c_str(), X_OK) == 0) {
      program = place + program;
      break;
    }
  }
  const std::string output = (folder / (fs::path(program).filename().string() + ".out")).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child runs in the folder, reads from /dev/null, and writes stdout and stderr to
  // <program>.out.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  // argv points into arguments, which outlives the spawn call below.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    m_problem = program + " could not be started (is its Debian package installed?)";
    return false;
  }
  m_pid = pid;
  bool exited = false;
  const bool up = WaitUntil([&] {
    int status = 0;
    // Reaping an early exit here means Stop never signals a finished process; m_pid is set to -1
    // below in that case.
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      exited = true;
      return true;
    }
    return LoopbackPortAnswers(port);
  });
  if (exited) m_pid = -1;
  if (exited || !up) {
    // Includes the program's own output to show why it failed.
    m_problem = program + (exited ? " ended at once: " : " never answered: ") + Slurp(output);
    return false;
  }
  return true;
}

void ServerProcess::Stop() {
  // Nothing to do when no process was started or it has already been stopped.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  int status = 0;
  // If SIGTERM does not end it within WaitUntil's time, SIGKILL and a blocking wait follow, so no
  // child is left behind.
  if (!WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; })) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
  }
  m_pid = -1;
}

Squid::Squid(const Options& options) {
  m_folder = NewFolder();
  if (m_folder.empty()) {
    m_problem = "no temporary folder";
    return;
  }
  // Run as root, squid switches to its own user, which must write here.
  ::chmod(m_folder.c_str(), 0777);
  m_port = FreeLoopbackPort();
  const std::string folder = m_folder.string();
  {
    std::ofstream hosts(m_folder / "hosts");
    for (const auto& [name, address] : options.hosts) hosts << address << " " << name << "\n";
  }
  std::ofstream conf(m_folder / "squid.conf");
  conf << "http_port 127.0.0.1:" << m_port << "\n"
       << "visible_hostname orlio-test-proxy\n"
       << "cache deny all\n"
       << "cache_mem 8 MB\n"
       << "memory_cache_shared off\n"
       << "pinger_enable off\n"
       << "shutdown_lifetime 0 seconds\n"
       << "access_log stdio:" << folder << "/access.log squid\n"
       << "cache_log " << folder << "/cache.log\n"
       << "cache_store_log none\n"
       << "pid_filename " << folder << "/squid.pid\n"
       << "coredump_dir " << folder << "\n"
       << "hosts_file " << folder << "/hosts\n"
       << "acl loopback src 127.0.0.1/32\n";
  // With a user, requests from loopback need a valid Basic login checked by the NCSA helper;
  // otherwise loopback alone is enough. The final deny all refuses every other source.
  if (!options.user.empty()) {
    std::ofstream(m_folder / "passwords") << options.user << ":" << PasswordHash(options.password) << "\n";
    conf << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << folder << "/passwords\n"
         << "auth_param basic children 2 startup=1\n"
         << "auth_param basic realm orlio-test\n"
         << "acl users proxy_auth REQUIRED\n"
         << "http_access allow loopback users\n";
  } else {
    conf << "http_access allow loopback\n";
  }
  conf << "http_access deny all\n";
  conf.close();
  ::chmod((m_folder / "squid.conf").c_str(), 0644);
  ::chmod((m_folder / "hosts").c_str(), 0644);
  if (!options.user.empty()) ::chmod((m_folder / "passwords").c_str(), 0644);

  // -N keeps squid in the foreground, so the spawned pid is squid itself and Stop signals the
  // right process.
  m_running = m_process.Start({"squid", "-N", "-f", (m_folder / "squid.conf").string()}, m_folder, m_port);
  // Appends squid's cache log to the spawn problem.
  if (!m_running) m_problem = m_process.Problem() + Slurp(m_folder / "cache.log");
}

Squid::~Squid() {
  // Stops squid before its folder, which holds its logs and pid file, is removed.
  m_process.Stop();
  if (!m_folder.empty()) {
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }
}

std::string Squid::Address() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::string Squid::AccessLog() const { return Slurp(m_folder / "access.log"); }

bool Squid::WaitForLogged(const std::string& text) const {
  // Polls the access log for up to 20 seconds until the text appears.
  return WaitUntil([&] { return AccessLog().find(text) != std::string::npos; }, std::chrono::milliseconds(20000));
}

bool Openssl(const fs::path& folder, const std::string& arguments) {
  // Runs inside the folder and appends all output to openssl.log; true only on exit status 0.
  const std::string command = "cd '" + folder.string() + "' && openssl " + arguments + " >> openssl.log 2>&1";
  return std::system(command.c_str()) == 0;
}

LocalAuthority::LocalAuthority(const fs::path& folder, const std::string& name) : m_folder(folder), m_name(name) {
  // The CA configuration keeps its index and serial beside it, requires only a common name, and
  // copies no request extensions, so Issue's extension file alone decides them.
  std::ofstream(m_folder / (m_name + ".cnf"))
      << "[ ca ]\ndefault_ca = local\n"
      << "[ local ]\ndir = " << m_folder.string() << "\ndatabase = $dir/" << m_name << ".index\n"
      << "new_certs_dir = $dir\nserial = $dir/" << m_name << ".serial\ndefault_md = sha256\n"
      << "policy = any\ncopy_extensions = none\nunique_subject = no\n"
      << "[ any ]\ncommonName = supplied\n";
  std::ofstream(m_folder / (m_name + ".index"));
  std::ofstream(m_folder / (m_name + ".serial")) << "1000\n";
  // A self-signed authority valid for 30 days, marked CA:TRUE and allowed to sign certificates.
  m_made = Openssl(m_folder, "req -x509 -newkey rsa:2048 -nodes -keyout " + m_name + ".key -out " + m_name +
                                 ".pem -days 30 -subj '/CN=Orlio Test " + m_name +
                                 "' -addext basicConstraints=critical,CA:TRUE"
                                 " -addext keyUsage=critical,keyCertSign,cRLSign");
}

// Writes an extension file naming the hosts, makes a key and request, and signs them with this
// authority. Returns name.pem holding the leaf followed by the authority's certificate, or an
// empty path if either openssl step fails.
fs::path LocalAuthority::Issue(const std::string& name, const std::string& hosts, bool expired) {
  const std::string extensions = name + ".ext";
  std::ofstream(m_folder / extensions) << "basicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n"
                                       << "subjectAltName = " << hosts << "\n";
  // The expired variant uses fixed start and end dates long past instead of 30 days from now.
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

OpensslServer::OpensslServer(const fs::path& folder, const fs::path& certificate, const fs::path& key) {
  m_port = FreeLoopbackPort();
  // -WWW serves files by path from the working folder, which ServerProcess sets to folder.
  m_running = m_process.Start({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(m_port), "-cert",
                               certificate.string(), "-key", key.string(), "-WWW", "-quiet"},
                              folder, m_port);
}

} // namespace testing_support
