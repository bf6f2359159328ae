#include "tools/album-service/album_service.h"
#include "tools/album-service/photo_export.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#endif

namespace {

#ifdef _WIN32
// Created in main before the handler is installed; OnConsoleEvent only signals it, and the main
// thread waits on it.
HANDLE g_stop = nullptr;

// The system calls this on its own thread for console events; returning TRUE marks the event as
// handled.
BOOL WINAPI OnConsoleEvent(DWORD) {
  SetEvent(g_stop);
  return TRUE;
}
#endif

// Help (code 0) goes to stdout and succeeds, while a parse error (code 2) goes to stderr. The code
// is returned so main can return it directly.
int Usage(int code) {
  std::fprintf(code == 0 ? stdout : stderr,
               "usage: album-service [--port N] [--export DIR]\n"
               "  --port N      listen on 127.0.0.1:N (default %d; 0 picks a free port)\n"
               "  --export DIR  write the demo photos and a manifest to DIR, then exit\n",
               album_service::DefaultPort);
  return code;
}

} // namespace

int main(int argc, char** argv) {
  int port = album_service::DefaultPort;
  std::string exportDir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage(0);
    // A flag given as the last argument has no value, so it falls through to the usage error
    // below.
    if ((arg == "--port" || arg == "--export") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--export") {
        exportDir = value;
        continue;
      }
      char* end = nullptr;
      // The end check rejects partial numbers: "80x" leaves end on 'x' and fails. An empty value,
      // a negative number or anything above 65535 also fails.
      const long parsed = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || parsed < 0 || parsed > 65535) return Usage(2);
      port = static_cast<int>(parsed);
      continue;
    }
    // Any unrecognised argument is an error; the arguments after it are not examined.
    return Usage(2);
  }

  if (!exportDir.empty()) {
    std::string error;
    if (!album_service::ExportPhotos(album_service::DemoData(), exportDir, error)) {
      std::fprintf(stderr, "album-service: %s\n", error.c_str());
      return 1;
    }
    std::printf("album-service exported the demo photos to %s\n", exportDir.c_str());
    return 0;
  }

#ifdef _WIN32
  // Ctrl+C, Ctrl+Break and closing the console stop the service.
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  // Blocked before any thread starts, so every server thread inherits the
  // mask and only sigwait below receives the signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif

  album_service::AlbumService service(album_service::DemoData());
  // Start returns the port actually bound, so with --port 0 the printed port is the one the system
  // picked. A negative value means the bind failed.
  const int bound = service.Start(port);
  if (bound < 0) {
    std::fprintf(stderr, "album-service: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("album-service listening on 127.0.0.1:%d\n", bound);
  // Flushed so that a process reading this output through a pipe sees the port before the long
  // wait.
  std::fflush(stdout);

#ifdef _WIN32
  WaitForSingleObject(g_stop, INFINITE);
#else
  int received = 0;
  sigwait(&signals, &received);
#endif
  service.Stop();
  std::printf("album-service stopped\n");
  return 0;
}
