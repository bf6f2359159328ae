/*
 * Shared benchmark helpers built on POSIX calls and Linux /proc files. RunProcess starts a child
 * with posix_spawnp, lays the extra environment entries over the inherited ones, and reads the
 * child's standard output through a pipe until end of file; it then reaps the child and records
 * the time from spawn to reap. ParseReport and ReportNumber turn that output into keyed numbers.
 * The rest read the process's memory figures, describe the machine and handle scratch folders;
 * several report failure as a default value (-1, ".", an empty string) rather than as an error.
 */
#include "bench/support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// The POSIX global environment list, copied into each child's environment.
extern char** environ;

namespace bench {
namespace fs = std::filesystem;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the values by copy so sorting leaves the caller's vector alone; {3,1,4,2} sorts to 1,2,3,4
// and gives (2+3)/2 = 2.5, and an empty vector gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Report ParseReport(const std::string& text) {
  Report report;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    // A line with no space, or one starting with a space, has no key and is skipped; a repeated
    // key keeps its last value, and the value may itself contain spaces.
    if (space == std::string::npos || space == 0) continue;
    report[line.substr(0, space)] = line.substr(space + 1);
  }
  return report;
}

double ReportNumber(const Report& report, const std::string& key, double fallback) {
  const auto found = report.find(key);
  if (found == report.end()) return fallback;
  char* end = nullptr;
  const double value = std::strtod(found->second.c_str(), &end);
  // strtod leaves end at the start when no number begins the value, so "n/a" gives the fallback,
  // while "12ms" gives 12.
  return end == found->second.c_str() ? fallback : value;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, bool quiet) {
  ProcessResult result;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return result;

  std::vector<std::string> environment;
  // Inherited entries whose name an extra entry also sets are dropped, so "LANG=C" replaces LANG
  // instead of adding a second copy.
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(),
                                      [&](const std::string& extra) { return extra.substr(0, extra.find('=')) == name; });
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  // These pointers point into the strings in environment, which must stay alive until the spawn
  // returns.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Copied because argp needs writable char pointers.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  // After the dup2 the child closes both original pipe ends, so only its standard output holds the
  // write side.
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  // posix_spawnp returns an error number instead of setting errno; on failure the result keeps
  // exitCode -1 and empty output.
  const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return result;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is end of file; any error other than EINTR also ends the capture.
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  // Retries on EINTR so a signal cannot leave the child unreaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.wallMs = MillisecondsSince(start);
  // A child ended by a signal reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

namespace {

long StatusField(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(name);
  while (std::getline(status, line)) {
    // The name must be followed by a colon, so "VmRSS" cannot match a longer field name; strtol
    // skips the spaces and stops at " kB".
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
  }
  return -1;
}

std::string Trimmed(std::string text) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
  return text;
}

} // namespace

long CurrentRssKb() { return StatusField("VmRSS"); }
long PeakRssKb() { return StatusField("VmHWM"); }

std::string ExecutableDirectory() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  // Falls back to "." when the link cannot be read.
  return error ? std::string(".") : self.parent_path().string();
}

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // Empty PATH components are skipped rather than read as the current directory.
    if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string MakeTempDirectory(const std::string& prefix, const std::string& base) {
  const fs::path under = base.empty() ? fs::temp_directory_path() : fs::path(base);
  std::string pattern = (under / (prefix + "-XXXXXX")).string();
  // mkdtemp fills in the XXXXXX in place; on failure an empty string is returned, which RemoveTree
  // ignores.
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

std::string ScratchBase() {
  std::error_code error;
  if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path().string();
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove_all(path, ignored);
}

FolderContents CountFiles(const std::string& folder) {
  FolderContents contents;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    // Dot names are the program's own bookkeeping (the photo index), not photos.
    if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
    ++contents.files;
    contents.bytes += static_cast<long long>(entry.file_size());
  }
  return contents;
}

Machine DescribeMachine() {
  Machine machine;
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      machine.cpu = Trimmed(line.substr(line.find(':') + 1));
      break;
    }
  }
  // hardware_concurrency may give 0 when the count is unknown.
  machine.cores = static_cast<int>(std::thread::hardware_concurrency());
  std::ifstream meminfo("/proc/meminfo");
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemTotal:", 0) == 0) {
      // MemTotal is in kB and 9 is the length of "MemTotal:"; 16384000 kB / 1048576 gives about
      // 15.6 GiB.
      machine.memoryGiB = std::strtod(line.c_str() + 9, nullptr) / (1024.0 * 1024.0);
      break;
    }
  }
  struct utsname name {};
  if (::uname(&name) == 0) machine.kernel = std::string(name.sysname) + " " + name.release + " " + name.machine;
  std::ifstream load("/proc/loadavg");
  std::string one, five, fifteen;
  // The first three fields are the 1, 5 and 15 minute load averages; they stay empty if the file
  // cannot be read.
  load >> one >> five >> fifteen;
  machine.loadAverage = one + " " + five + " " + fifteen;
  return machine;
}

std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M %z", &local);
  return text;
}

std::string Format(double value, int decimals) {
  char text[64];
  // The precision comes from decimals, so Format(3.14159, 2) gives "3.14".
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

} // namespace bench
