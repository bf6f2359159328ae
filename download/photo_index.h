#pragma once

#include "web/text.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace download {

// The photos saved into one album folder, as the folder's index file records
// them: a first line "#album<TAB>album ID", then a line per photo saved,
// "address<TAB>file name<TAB>size in bytes<TAB>modification time<TAB>content
// hash", UTF-8 (lines of earlier versions end after the size). A line is added the
// moment its photo has its name, so a run cut off at any point leaves an
// index that names only whole photos.
class PhotoIndex {
public:
  static constexpr std::string_view FileName = ".orlio-index.tsv";
  // Past these the rest of a file is not read: an index edited by hand or
  // damaged must not hold the run up or fill memory. A photo not read counts
  // as not saved and is fetched again.
  static constexpr std::size_t LongestLine = 64 * 1024;
  static constexpr std::uintmax_t LargestFile = 64ull << 20;

  // The index of folder, for albumId. With readEntries the saved photos are
  // read too (a run that skips them needs them; others only add lines). A
  // missing file is an empty index; a line that does not read as an entry is
  // passed over.
  // At most entryLimit entries are read in all (other folders' included): an
  // index grown huge by hand or by a fault must not fill memory or hold the
  // run up.
  PhotoIndex(std::filesystem::path folder, std::string albumId, bool readEntries = true,
             std::size_t entryLimit = static_cast<std::size_t>(-1));

  // The album ID an index names in its first line; empty when there is no
  // index, or it names none.
  static std::string AlbumOf(const std::filesystem::path& folder);

  // Reads the entries of another folder that holds photos of the same album
  // (one named with an earlier photo count), so that they count as saved.
  void AddEntriesOf(const std::filesystem::path& folder);

  enum class Saved {
    Yes,      // a file it was saved as is there, whole as saved
    No,       // not recorded, or no such file (or a link in its place)
    Damaged,  // the file is there, but its size or content is not what was saved
  };
  // Whether the photo at address (GBK) is saved and still whole: the size,
  // then the modification time, and only when that differs the content hash.
  // damaged: the file that no longer matches.
  Saved Check(std::string_view address, std::filesystem::path* damaged = nullptr) const;
  bool HasSaved(std::string_view address) const { return Check(address) == Saved::Yes; }

  // Adds a photo just saved as file (a name in the folder) with its content
  // hash; false when the line could not be written.
  bool Record(std::string_view address, const std::string& file, std::uint64_t size, std::uint64_t hash);

  // True once the entry limit stopped a read.
  bool EntryLimitReached() const { return m_limitReached; }

  std::size_t EntryCount() const { return m_entries.size(); }

private:
  struct Entry {
    std::filesystem::path file;
    std::uint64_t size = 0;
    bool proven = false;  // the line gives the time and the hash
    long long modified = 0;
    std::uint64_t hash = 0;
  };
  void Read(const std::filesystem::path& folder, bool entries);

  std::filesystem::path m_folder;
  std::string m_albumId;
  bool m_keepsEntries = true;  // read and kept: a run that skips saved photos
  std::size_t m_entryLimit;
  bool m_hasHeader = false;
  bool m_lastLineOpen = false;  // the file ends without a line break (a cut-off write)
  bool m_limitReached = false;
  std::unordered_multimap<std::string, Entry> m_entries;  // UTF-8 address -> file
};

} // namespace download
