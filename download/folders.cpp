#include "download/folders.h"

#include "platform/codepage.h"
#include "platform/files.h"

namespace download {

Text SanitizeFolderName(std::string_view name) {
  static const Text removed[] = {
      ":", "\\", "/", "?", "*", "<", ">", "|",
      "："_gbk, "、"_gbk, "？"_gbk, "。"_gbk, "（"_gbk, "）"_gbk, "·"_gbk, "！"_gbk, "，"_gbk,
      ".", " ",
      // Windows refuses a double quote (and control bytes, below) in a folder
      // name; such an album's folder could never be made there.
      "\"",
  };
  Text result(name);
  for (const Text& what : removed) result = web::RemoveText(result, what);

  // Control bytes go too; a double-byte character is kept whole. A pair the
  // code page cannot read as one character goes as well: its second byte
  // would come out of the conversion on its own, and may be a "/" or "\".
  Text cleaned;
  cleaned.reserve(result.size());
  for (std::size_t i = 0; i < result.size();) {
    const std::size_t length = web::CharLength(result, i);
    if (static_cast<unsigned char>(result[i]) >= 0x20 && IsWholeCharacter(result, i)) {
      cleaned.append(result, i, length);
    }
    i += length;
  }
  return cleaned;
}

bool IsWholeCharacter(std::string_view text, std::size_t i) {
  if (static_cast<unsigned char>(text[i]) < 0x80) return true;
  if (web::CharLength(text, i) != 2) return false;
  const std::string_view pair = text.substr(i, 2);
  const std::u16string units = platform::MultiByteToWide(platform::CodePageGbk, pair);
  return units.size() == 1 && platform::WideToMultiByte(platform::CodePageGbk, units) == pair;
}

Text AlbumFolderName(std::string_view albumName, std::string_view countText, std::string_view suffix) {
  const Text name = SanitizeFolderName(albumName);
  const Text tail = Text(countText) + Text(suffix);
  // Measured as the disk stores the name (each character as it converts).
  const std::size_t tailBytes = platform::GbkToUtf8(tail).size();
  std::size_t budget = tailBytes < LongestFolderBytes ? LongestFolderBytes - tailBytes : 0;
  std::size_t end = 0;
  while (end < name.size()) {
    const std::size_t length = web::CharLength(name, end);
    const std::size_t bytes = platform::GbkToUtf8(std::string_view(name).substr(end, length)).size();
    if (bytes > budget) break;
    budget -= bytes;
    end += length;
  }
  return name.substr(0, end) + tail;
}

Path SaveRoot(std::string_view typedSaveBox, std::string_view defaultSaveFolder) {
  // A blank typed before "/home" would make the path relative to wherever
  // the program was started.
  const std::size_t first = typedSaveBox.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return defaultSaveFolder.empty() ? platform::ProgramDirectoryPath() : platform::NativePathOfTyped(defaultSaveFolder);
  }
  const std::size_t last = typedSaveBox.find_last_not_of(" \t");
  return platform::NativePathOfTyped(typedSaveBox.substr(first, last - first + 1));
}

Path AccountFolderPath(const Path& saveRoot, std::string_view accountName) {
  return saveRoot / platform::NativePath(accountName);
}

Path AlbumFolderPath(const Path& saveRoot, std::string_view accountName, std::string_view albumFolderName) {
  return AccountFolderPath(saveRoot, accountName) / platform::NativePath(albumFolderName);
}

Text PathText(const Path& path) { return platform::Utf8ToGbk(platform::Utf8OfPath(path)); }

int EnsureDirectory(const Path& folder) {
  if (folder.empty()) return 0;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error) ? 1 : 0;
}

bool CreateAlbumFolder(const Path& albumFolder) {
  std::error_code error;
  if (std::filesystem::is_directory(albumFolder, error)) return true;
  if (EnsureDirectory(albumFolder) != 1) EnsureDirectory(albumFolder);
  return std::filesystem::is_directory(albumFolder, error);
}

} // namespace download
