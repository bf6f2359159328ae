#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/codepage.h"

#include <fstream>
#include <system_error>

namespace platform {
namespace {

// Runs of "\\" read as one separator, as the Windows file system reads them.
std::filesystem::path PathFromUnits(std::u16string_view units) {
  std::u16string native;
  native.reserve(units.size());
  bool afterBackslash = false;
  for (char16_t unit : units) {
    const bool backslash = unit == u'\\';
    if (!backslash) {
      native.push_back(unit);
    } else if (!afterBackslash) {
      native.push_back(u'/');
    }
    afterBackslash = backslash;
  }
  return std::filesystem::path(WideToMultiByte(CodePageUtf8, native));
}

} // namespace

std::filesystem::path NativePath(std::string_view gbkPath) {
  return PathFromUnits(MultiByteToWide(CodePageGbk, gbkPath));
}

std::filesystem::path NativePathOfTyped(std::string_view utf8Path) {
  return PathFromUnits(MultiByteToWide(CodePageUtf8, utf8Path));
}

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
  const std::size_t lastSeparator = units.rfind(u'\\');
  if (lastSeparator == std::u16string::npos) return 1;
  const std::filesystem::path folder = PathFromUnits(std::u16string_view(units).substr(0, lastSeparator + 1));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error) ? 1 : 0;
}

bool WriteWholeFile(std::string_view gbkPath, std::span<const std::uint8_t> bytes) {
  if (gbkPath.empty()) return false;
  std::ofstream file(NativePath(gbkPath), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

int WriteNewFile(std::string_view gbkPath, std::span<const std::uint8_t> bytes) {
  if (gbkPath.empty()) return WriteFailed;
  // O_EXCL: an existing file is never opened, let alone replaced.
  const int fd = ::open(NativePath(gbkPath).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? WriteExists : WriteFailed;
  const bool whole = WriteAll(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (whole && closed) return WriteDone;
  // A partial photo must not stay behind looking like a whole one.
  std::error_code ignored;
  std::filesystem::remove(NativePath(gbkPath), ignored);
  return WriteFailed;
}

bool AppendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool whole = WriteAll(fd, bytes);
  return ::close(fd) == 0 && whole;
}

int MoveToNewName(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (to.empty()) return WriteFailed;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return WriteDone;
  if (errno == EEXIST) return WriteExists;
  if (errno != EINVAL && errno != ENOSYS) return WriteFailed;
  // A file system without the no-replace rename: a new link fails on an
  // existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? WriteExists : WriteFailed;
  ::unlink(from.c_str());
  return WriteDone;
}

std::filesystem::path ProgramDirectoryPath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path();
}

Text ProgramDirectory() { return Utf8ToGbk(ProgramDirectoryPath().string()); }

} // namespace platform
