/*
 * Turns the program's GBK paths with "\" separators into native paths and builds file operations
 * on them: existence checks, whole-file and create-only writes, appends, renames that never
 * replace, positioned reads and a folder lock. GBK or typed UTF-8 text is decoded to UTF-16 first,
 * each run of "\" then becomes one native separator, and PathOfUnits makes the path (wide on
 * Windows, UTF-8 on Linux). The descriptor helpers retry after EINTR and write in binary.
 * WriteNewFile and MoveToNewName return WriteDone, WriteExists or WriteFailed, so a name clash can
 * be told apart from an error.
 */
#include "platform/files.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

#ifdef _WIN32
constexpr char16_t Separator = u'\\';
#else
constexpr char16_t Separator = u'/';
#endif

// On Windows the UTF-16 units become wchar_t unchanged; elsewhere they are encoded as UTF-8, the
// byte form a path takes there.
std::filesystem::path PathOfUnits(std::u16string_view units) {
#ifdef _WIN32
  return std::filesystem::path(std::wstring(units.begin(), units.end()));
#else
  return std::filesystem::path(WideToMultiByte(CodePageUtf8, units));
#endif
}

// Runs of "\\" read as one separator, as the Windows file system reads them.
std::filesystem::path PathFromUnits(std::u16string_view units) {
  std::u16string native;
  native.reserve(units.size());
  std::size_t start = 0;
#ifdef _WIN32
  // \\server\share: the two backslashes name a network folder.
  if (units.starts_with(u"\\\\")) {
    native = u"\\\\";
    // Three or more leading backslashes still give exactly two, and the loop starts at the first
    // other unit. A path of nothing but backslashes leaves the loop nothing to copy.
    start = units.find_first_not_of(u'\\');
    if (start == std::u16string_view::npos) start = units.size();
  }
#endif
  // Tracks whether the previous unit was a backslash so that a run collapses. Example on Linux: a,
  // two backslashes, b gives "a/b"; a "/" unit is copied as it is.
  bool afterBackslash = false;
  for (char16_t unit : units.substr(start)) {
    const bool backslash = unit == u'\\';
    if (!backslash) {
      native.push_back(unit);
    } else if (!afterBackslash) {
      native.push_back(Separator);
    }
    afterBackslash = backslash;
  }
  return PathOfUnits(native);
}

} // namespace

std::filesystem::path NativePath(std::string_view gbkPath) {
  return PathFromUnits(MultiByteToWide(CodePageGbk, gbkPath));
}

std::filesystem::path NativePathOfTyped(std::string_view utf8Path) {
  return PathFromUnits(MultiByteToWide(CodePageUtf8, utf8Path));
}

// An empty path gives false without a lookup; a file system error also gives false instead of
// throwing.
bool IsDirectory(std::string_view gbkPath) {
  if (gbkPath.empty()) return false;
  std::error_code error;
  return std::filesystem::is_directory(NativePath(gbkPath), error);
}

bool FileExists(std::string_view gbkPath) {
  if (gbkPath.empty()) return false;
  std::error_code error;
  return std::filesystem::exists(NativePath(gbkPath), error);
}

int MakeSureDirectoryPathExists(std::string_view gbkPath) {
  const std::u16string units = MultiByteToWide(CodePageGbk, gbkPath);
  // Only the part up to and including the last "\" is created: "d\e\f.jpg" creates d/e but not
  // f.jpg. A "/" is not looked for here.
  const std::size_t lastSeparator = units.rfind(u'\\');
  if (lastSeparator == std::u16string::npos) return 1;
  const std::filesystem::path folder = PathFromUnits(std::u16string_view(units).substr(0, lastSeparator + 1));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Errors from create_directories are not used; the result rests only on whether the folder
  // exists afterwards, so a folder that was already there also gives 1.
  return std::filesystem::is_directory(folder, error) ? 1 : 0;
}

bool WriteWholeFile(std::string_view gbkPath, std::span<const std::uint8_t> bytes) {
  if (gbkPath.empty()) return false;
  // trunc empties an existing file before it is written.
  std::ofstream file(NativePath(gbkPath), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  // close flushes the buffer, so a failed write also shows in fail() afterwards.
  return !file.fail();
}

int OpenFile(const std::filesystem::path& path, OpenMode mode) {
#ifdef _WIN32
  // _O_NOINHERIT here and O_CLOEXEC below keep the descriptor out of child processes.
  int flags = _O_BINARY | _O_NOINHERIT;
  switch (mode) {
  case OpenMode::CreateNew: flags |= _O_WRONLY | _O_CREAT | _O_EXCL; break;
  case OpenMode::Append: flags |= _O_WRONLY | _O_CREAT | _O_APPEND; break;
  case OpenMode::Read: flags |= _O_RDONLY; break;
  }
  return ::_wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
#else
  int flags = O_CLOEXEC;
  switch (mode) {
  case OpenMode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
  // A file the program appends to is its own: a link planted in its place
  // must not send the lines elsewhere, and a FIFO must not hold the run.
  case OpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK; break;
  case OpenMode::Read: flags |= O_RDONLY; break;
  }
  int fd;
  do {
    // Mode 0644 applies only when the file is created; an open interrupted by a signal is tried
    // again.
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  // The fstat check refuses anything but a regular file, closing the descriptor and setting errno
  // to EINVAL.
  if (fd >= 0 && mode == OpenMode::Append) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(fd);
      errno = EINVAL;
      return -1;
    }
  }
  return fd;
#endif
}

bool CloseFile(int fd) {
#ifdef _WIN32
  return ::_close(fd) == 0;
#else
  return ::close(fd) == 0;
#endif
}

// On Windows this seeks and then reads, which moves the file position and caps one read at INT_MAX
// bytes; pread leaves the position alone.
long long ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
  for (;;) {
#ifdef _WIN32
    if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
    const long long got = ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
#else
    const long long got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
#endif
    // Only an interrupted read is retried; any other result, a short read included, goes back to
    // the caller.
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

bool TruncateFile(int fd) {
#ifdef _WIN32
  // The position is reset as well, so the next write starts at byte 0.
  return ::_chsize_s(fd, 0) == 0 && ::_lseeki64(fd, 0, SEEK_SET) == 0;
#else
  return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
#endif
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // Each chunk is capped at INT_MAX because the Windows count is an unsigned int, so 3 GB takes
    // at least two calls.
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - written, INT_MAX);
#ifdef _WIN32
    const long long n = ::_write(fd, bytes.data() + written, static_cast<unsigned>(chunk));
#else
    const long long n = ::write(fd, bytes.data() + written, chunk);
#endif
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 counts as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

int WriteNewFile(std::string_view gbkPath, std::span<const std::uint8_t> bytes) {
  if (gbkPath.empty()) return WriteFailed;
  // CreateNew: an existing file is never opened, let alone replaced.
  const std::filesystem::path path = NativePath(gbkPath);
  const int fd = OpenFile(path, OpenMode::CreateNew);
  // errno is read straight after the failed open, before any other call can change it.
  if (fd < 0) return errno == EEXIST ? WriteExists : WriteFailed;
  const bool whole = WriteAll(fd, bytes);
  // The descriptor is closed even when the write failed, and a failed close counts as a failed
  // write.
  const bool closed = CloseFile(fd);
  if (whole && closed) return WriteDone;
  // A partial photo must not stay behind looking like a whole one.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return WriteFailed;
}

bool AppendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (path.empty()) return false;
  const int fd = OpenFile(path, OpenMode::Append);
  if (fd < 0) return false;
  const bool whole = WriteAll(fd, bytes);
  // CloseFile runs before the results are combined, so the descriptor is closed even after a
  // failed write.
  return CloseFile(fd) && whole;
}

int MoveToNewName(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (to.empty()) return WriteFailed;
#ifdef _WIN32
  // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name. A
  // virus scanner or the search indexer may hold a file just closed for a
  // moment: a few more tries before the photo counts as failed.
  for (int attempt = 1;; ++attempt) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has been written to disk.
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return WriteDone;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return WriteExists;
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
    // Up to 10 tries, 50 ms apart (about half a second in all), for a file that is held; any other
    // error fails at once.
    if (!held || attempt == 10) return WriteFailed;
    ::Sleep(50);
  }
#else
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return WriteDone;
  if (errno == EEXIST) return WriteExists;
  // EINVAL or ENOSYS means the kernel or the file system lacks RENAME_NOREPLACE; any other error
  // fails.
  if (errno != EINVAL && errno != ENOSYS) return WriteFailed;
  // A file system without the no-replace rename: a new link fails on an
  // existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? WriteExists : WriteFailed;
  ::unlink(from.c_str());
  // The result of unlink is not checked, so WriteDone comes back once the new link exists.
  return WriteDone;
#endif
}

std::filesystem::path PathOfUtf8(std::string_view utf8) {
#ifdef _WIN32
  return PathOfUnits(MultiByteToWide(CodePageUtf8, utf8));
#else
  return std::filesystem::path(utf8);
#endif
}

std::string Utf8OfPath(const std::filesystem::path& path) {
#ifdef _WIN32
  // Each wchar_t unit is copied into a char16_t and the units are then encoded as UTF-8.
  const std::wstring& native = path.native();
  return WideToMultiByte(CodePageUtf8, std::u16string(native.begin(), native.end()));
#else
  // On Linux the native bytes come back without any conversion.
  return path.native();
#endif
}

std::filesystem::path ProgramDirectoryPath() {
#ifdef _WIN32
  // The module's own name, from the system; a long path needs a larger buffer.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    // When the buffer is too small the returned length equals its size, so a shorter length means
    // the whole name fit. The buffer doubles from MAX_PATH, and at 32768 or more the search gives
    // up with an empty path.
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);
  }
  return std::filesystem::path(name).parent_path();
#else
  std::error_code error;
  // /proc/self/exe is a link to the running executable; when it cannot be read, an empty path is
  // returned.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path();
#endif
}

Text ProgramDirectory() { return Utf8ToGbk(Utf8OfPath(ProgramDirectoryPath())); }

FolderLock::~FolderLock() { Release(); }

// -1 means no lock is held, so the object moved from releases nothing when it is destroyed.
FolderLock::FolderLock(FolderLock&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_handle = other.m_handle;
    other.m_handle = -1;
  }
  return *this;
}

FolderLock::Result FolderLock::TryLock(const std::filesystem::path& folder) {
  // A lock this object already holds is released first, so a failed TryLock leaves it holding
  // nothing.
  Release();
  const std::filesystem::path file = folder / std::filesystem::path(std::string(FileName));
#ifdef _WIN32
  // Opened without sharing: a second open fails for as long as this lasts.
  const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Only a sharing violation means another holder; any other error, such as access denied, is
    // Unavailable.
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? Result::InUse : Result::Unavailable;
  }
  m_handle = reinterpret_cast<long long>(handle);
#else
  // O_NOFOLLOW and O_NONBLOCK stop a link or a FIFO in the lock file's place from being followed
  // or from blocking, and the fstat check then refuses anything but a regular file.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return Result::Unavailable;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return Result::Unavailable;
  }
  // LOCK_NB makes flock fail at once with EWOULDBLOCK while another open of the file holds the
  // lock. The lock belongs to the descriptor, so it goes away when the descriptor closes or the
  // process ends.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Result::InUse : Result::Unavailable;
  }
  m_handle = fd;
#endif
  return Result::Held;
}

void FolderLock::Release() {
  if (m_handle == -1) return;
#ifdef _WIN32
  ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
  ::close(static_cast<int>(m_handle));
#endif
  m_handle = -1;
}

namespace {

#ifdef _WIN32
std::filesystem::path EnvironmentPath(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  // An unset or empty variable gives an empty path.
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}
#else
std::filesystem::path EnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs, with $HOME expanded.
std::filesystem::path XdgPicturesFolder(const std::filesystem::path& home) {
  std::filesystem::path config = EnvironmentPath("XDG_CONFIG_HOME");
  if (config.empty()) config = home / ".config";
  std::ifstream file(config / "user-dirs.dirs");
  std::string line;
  // A missing file makes the loop run zero times. Any line not written exactly as
  // XDG_PICTURES_DIR="…" is skipped, including one with spaces around "=".
  while (std::getline(file, line)) {
    constexpr std::string_view Key = "XDG_PICTURES_DIR=\"";
    if (!line.starts_with(Key) || !line.ends_with('"')) continue;
    std::string value = line.substr(Key.size(), line.size() - Key.size() - 1);
    // What follows $HOME is made relative so it is appended to home instead of replacing it:
    // "$HOME/Bilder" gives home/Bilder.
    if (value.starts_with("$HOME")) return home / std::filesystem::path(value.substr(5)).relative_path();
    // A value that is neither under $HOME nor absolute is skipped, and the search goes on to the
    // next line.
    if (value.starts_with("/")) return value;
  }
  return home / "Pictures";
}
#endif

} // namespace

std::filesystem::path PicturesFolder() {
#ifdef _WIN32
  const std::filesystem::path home = EnvironmentPath(L"USERPROFILE");
  // An empty home keeps pictures empty, so pictures never becomes the relative path "Pictures".
  const std::filesystem::path pictures = home.empty() ? home : home / L"Pictures";
#else
  const std::filesystem::path home = EnvironmentPath("HOME");
  const std::filesystem::path pictures = home.empty() ? home : XdgPicturesFolder(home);
#endif
  std::error_code error;
  // When the pictures folder does not exist or cannot be checked, home is returned, and that may
  // be empty.
  if (!pictures.empty() && std::filesystem::is_directory(pictures, error)) return pictures;
  return home;
}

} // namespace platform
