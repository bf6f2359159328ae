// orlio and orlio-demo: the command line for one deployment, fixed at build
// time (the demo one talks to the stand-in album service on loopback).
#include "cli/orlio.h"
#include "platform/codepage.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

#ifdef _WIN32
// A console takes UTF-16 (any code page set for it notwithstanding); a file
// or a pipe gets the UTF-8 bytes.
void Write(DWORD which, FILE* stream, std::string_view utf8) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode)) {
    const std::u16string units = platform::MultiByteToWide(platform::CodePageUtf8, utf8);
    DWORD written = 0;
    ::WriteConsoleW(handle, units.data(), static_cast<DWORD>(units.size()), &written, nullptr);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}
bool ErrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
#else
void Write(int, FILE* stream, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
  std::fflush(stream);
}
bool ErrIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }
#endif

int TerminalWidth() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return info.dwSize.X;
#else
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  return 80;
}

catalogue::Configuration Deployment() {
#ifdef ORLIO_DEMO_DEPLOYMENT
  // The stand-in service's port; tests start it on a free one.
  const char* port = std::getenv("ORLIO_DEMO_PORT");
  return catalogue::DemoConfiguration(port && *port ? std::atoi(port) : 18163);
#else
  return catalogue::LiveConfiguration();
#endif
}

int RunWith(std::vector<std::string> arguments) {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  cli::Console console;
#ifdef _WIN32
  console.out = [](std::string_view text) { Write(STD_OUTPUT_HANDLE, stdout, text); };
  console.err = [](std::string_view text) { Write(STD_ERROR_HANDLE, stderr, text); };
#else
  console.out = [](std::string_view text) { Write(1, stdout, text); };
  console.err = [](std::string_view text) { Write(2, stderr, text); };
#endif
  console.errIsTerminal = ErrIsTerminal();
  console.terminalWidth = TerminalWidth();
  const catalogue::Configuration config = Deployment();
  return cli::Run(arguments, config, console, g_interrupted);
}

} // namespace

#ifdef _WIN32
// The arguments as the system holds them, UTF-16: Chinese album names arrive
// whole whatever the console's code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument(argv[i]);
    arguments.push_back(platform::WideToMultiByte(
        platform::CodePageUtf8, std::u16string_view(reinterpret_cast<const char16_t*>(argument.data()), argument.size())));
  }
  return RunWith(std::move(arguments));
}
#else
int main(int argc, char** argv) { return RunWith(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
