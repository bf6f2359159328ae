#pragma once

#include "web/text.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace download {

// The photos saved into one album folder, as the folder's index file records
// them: a line per photo saved, "address<TAB>file name<TAB>size in bytes",
// UTF-8. A line is added the moment its photo has its name, so a run cut off
// at any point leaves an index that names only whole photos.
class PhotoIndex {
public:
  static constexpr std::string_view FileName = ".orlio-index.tsv";

  // Reads the folder's index. A missing file is an empty index; a line that
  // does not read as an entry is passed over.
  explicit PhotoIndex(std::filesystem::path folder);

  // True when the address (GBK) is recorded and a file it was saved as is
  // still in the folder with the recorded size.
  bool HasSaved(std::string_view address) const;

  // Adds a photo just saved as file (a name in the folder); false when the
  // line could not be written.
  bool Record(std::string_view address, const std::string& file, std::uint64_t size);

  std::size_t EntryCount() const { return m_entries.size(); }

private:
  struct Entry {
    std::string file;
    std::uint64_t size = 0;
  };
  std::filesystem::path m_folder;
  bool m_lastLineOpen = false;  // the file ends without a line break (a cut-off write)
  std::unordered_multimap<std::string, Entry> m_entries;  // UTF-8 address -> file
};

} // namespace download
