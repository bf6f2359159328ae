#include "download/folders.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "download/photo_index.h"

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

bool IsDeviceName(std::string_view name) {
  // The name up to its first dot, without the blanks that end it: "nul.txt"
  // and "CON " are the devices too.
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  const Text lower = web::LowerAscii(stem);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
  return lower.size() == 4 && (lower.starts_with("com") || lower.starts_with("lpt")) && lower[3] >= '0' &&
         lower[3] <= '9';
}

Text SafeFolderComponent(std::string_view name) {
  // Character by character: a byte pair that does not convert as one
  // character could still give a separator (80 2F reads as "€/"), and a
  // control byte (a zero above all) would cut the path short.
  Text safe;
  safe.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = web::CharLength(name, i);
    const char c = name[i];
    // Besides the separators, Windows holds no < > : " | ? * in a name, and
    // "c:x" would be a path on drive C of its own, outside the save root.
    const bool reserved = length == 1 && std::string_view("/\\<>:\"|?*").find(c) != std::string_view::npos;
    if (reserved || static_cast<unsigned char>(c) < 0x20 || !IsWholeCharacter(name, i)) {
      safe += '_';
    } else {
      safe.append(name, i, length);
    }
    i += length;
  }
  // Windows drops the dots and blanks a name ends in ("." and ".." among
  // them), so "a." would be the folder "a". (A trail byte is never 0x2E or
  // 0x20.)
  for (std::size_t i = safe.size(); i > 0 && (safe[i - 1] == '.' || safe[i - 1] == ' '); --i) safe[i - 1] = '_';
  if (safe.empty() || IsDeviceName(safe)) safe.insert(0, "_");
  return safe;
}

Text RunFolders::Claim(std::string_view albumName, std::string_view countText, const Text& albumId,
                       const OwnerOnDisk& ownerOnDisk) {
  Text name = SafeFolderComponent(AlbumFolderName(albumName, countText));
  for (int n = 1;; ++n) {
    const Text folded = web::LowerAscii(name);
    const auto owner = m_owners.find(folded);
    const bool freeInRun = owner == m_owners.end() || owner->second == albumId;
    const std::string onDisk = freeInRun && ownerOnDisk ? ownerOnDisk(name) : std::string();
    if (freeInRun && (onDisk.empty() || onDisk == albumId)) {
      m_owners.emplace(folded, albumId);
      return name;
    }
    const Text suffix = "_" + albumId + (n > 1 ? "_" + std::to_string(n) : Text());
    name = SafeFolderComponent(AlbumFolderName(albumName, countText, suffix));
  }
}

std::vector<std::filesystem::path> RunFolders::FoldersOf(const std::filesystem::path& accountFolder,
                                                         const Text& albumId) {
  if (m_scanned != accountFolder) {
    m_scanned = accountFolder;
    m_onDisk.clear();
    std::error_code error;
    for (std::filesystem::directory_iterator it(accountFolder, error), end; !error && it != end; it.increment(error)) {
      std::error_code kind;
      if (!it->is_directory(kind)) continue;
      std::string album = PhotoIndex::AlbumOf(it->path());
      if (!album.empty()) m_onDisk.emplace(std::move(album), it->path());
    }
  }
  std::vector<std::filesystem::path> folders;
  const auto [first, last] = m_onDisk.equal_range(albumId);
  for (auto it = first; it != last; ++it) folders.push_back(it->second);
  return folders;
}

} // namespace download
