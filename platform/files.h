#pragma once

#include "platform/types.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

// The file services the program was written against, for GBK paths with "\"
// separators. A path is decoded from GBK before any separator is looked for,
// so a double-byte character whose second byte is 0x5C ("\") is never split.
namespace platform {

// The native path of a GBK path: decoded to Unicode, then every run of "\"
// turned into one "/". A "/" already in the path stays a separator.
std::filesystem::path NativePath(std::string_view gbkPath);
// The same for a path the user typed (UTF-8): every character as typed, runs
// of "\" read as one separator.
std::filesystem::path NativePathOfTyped(std::string_view utf8Path);
// On Windows both keep "\" as the separator, and a network folder keeps the
// "\\" that starts it (\\server\share).

// A path from UTF-8 text and back, as they are: on Windows through UTF-16,
// never through the ANSI code page that std::string paths are read in there.
std::filesystem::path PathOfUtf8(std::string_view utf8);
std::string Utf8OfPath(const std::filesystem::path& path);

bool IsDirectory(std::string_view gbkPath);
// True when anything (a file or a folder) exists at the path.
bool FileExists(std::string_view gbkPath);

// Creates every missing folder up to the last "\"; what follows that "\" is a
// file name and is not created. 1 when all those folders exist afterwards
// (also when the path has no "\" at all), 0 otherwise.
int MakeSureDirectoryPathExists(std::string_view gbkPath);

// Descriptors of files opened in binary mode (on Windows too, where a
// text-mode write turns every 0x0A byte of a photo into 0D 0A), not
// inherited by child processes. -1 when the file cannot be opened; errno is
// EEXIST when CreateNew finds a file of that name. Append opens only a plain
// file: not through a symbolic link, never waiting on a FIFO or a device.
enum class OpenMode { CreateNew, Append, Read };
int OpenFile(const std::filesystem::path& path, OpenMode mode);
bool CloseFile(int fd);
// Up to count bytes from the offset: the number read, 0 at the end, -1 on
// an error.
long long ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset);
// Empties the file and writes on from its start.
bool TruncateFile(int fd);

// Writes all bytes to an open file, going on after a short write; false when
// the file takes no more (a full disk).
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);

// Creates the file or replaces one of the same name, and writes all bytes.
bool WriteWholeFile(std::string_view gbkPath, std::span<const std::uint8_t> bytes);

// Creates a new file and writes all bytes; never touches an existing file.
// A file left incomplete by a failed write is removed again.
enum WriteResult { WriteDone = 0, WriteExists = 1, WriteFailed = 2 };
int WriteNewFile(std::string_view gbkPath, std::span<const std::uint8_t> bytes);

// Adds bytes at the end of the file, creating it when missing.
bool AppendToFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Gives a finished file its name without ever replacing a file of that
// name: WriteExists when one is there, and from stays.
int MoveToNewName(const std::filesystem::path& from, const std::filesystem::path& to);

// The folder that holds the running program, as GBK text without a trailing
// separator; empty when it cannot be found out.
Text ProgramDirectory();
// The same folder as the file system names it.
std::filesystem::path ProgramDirectoryPath();

// A lock on a folder held by one copy of the program at a time: a file of
// its own in the folder, locked while the object lives. Another copy (or
// another lock in this one) cannot take it meanwhile; a copy that ends, even
// killed, lets it go.
class FolderLock {
public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  static constexpr std::string_view FileName = ".orlio-lock";
  enum class Result { Held, InUse, Unavailable };
  // Unavailable: the lock file cannot be made (a folder that cannot be
  // written), which says nothing of other copies.
  Result TryLock(const std::filesystem::path& folder);
  bool Held() const { return m_handle != -1; }

private:
  void Release();
  long long m_handle = -1;  // a descriptor, or a Windows handle
};

// The user's pictures folder: on Linux the XDG_PICTURES_DIR of
// user-dirs.dirs, else ~/Pictures; on Windows %USERPROFILE%\Pictures. The
// home folder when the pictures folder is not there; empty when neither is
// known.
std::filesystem::path PicturesFolder();

} // namespace platform
