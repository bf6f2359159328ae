# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model: std::thread and std::mutex need it). The libraries the core uses are
# cross-built from Debian's sources into ORLIO_WINDOWS_PREFIX by
# scripts/test-windows; test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORLIO_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH ${ORLIO_WINDOWS_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static programs: a test runs under Wine with no mingw DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ORLIO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ORLIO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORLIO_WINE})
endif()
