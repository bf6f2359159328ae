#pragma once

#include "catalogue/configuration.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The command line: orlio list | get | check, over the album engine.
namespace cli {

// Exit codes, the first that applies.
enum ExitCode {
  ExitOk = 0,
  ExitSomeFailed = 1,
  ExitUsage = 2,
  ExitNotSignedIn = 3,  // or an album that needs access
  ExitUnreachable = 4,  // or a run in which every photo failed
  ExitCannotWrite = 5,
  ExitInterrupted = 130,
};

// Where the program's text goes: stdout carries only data, stderr the
// messages; both UTF-8.
struct Console {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
  bool errIsTerminal = false;
  int terminalWidth = 80;
};

// Runs one command line (UTF-8 arguments, without the program name) against
// the deployment. interrupted is set by a signal handler (Ctrl-C, SIGTERM):
// the command then stops at once and returns ExitInterrupted.
int Run(const std::vector<std::string>& arguments, const catalogue::Configuration& config, Console& console,
        const std::atomic<bool>& interrupted);

} // namespace cli
