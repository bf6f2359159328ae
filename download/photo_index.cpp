#include "download/photo_index.h"

#include "platform/codepage.h"
#include "download/photo_hash.h"
#include "platform/files.h"

#include <charconv>
#include <fstream>
#include <system_error>
#include <vector>

namespace download {
namespace {

constexpr std::string_view AlbumHeader = "#album\t";

// A tab, line break or backslash inside an address would break its line.
std::string Escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '\\': escaped += "\\\\"; break;
    case '\t': escaped += "\\t"; break;
    case '\n': escaped += "\\n"; break;
    case '\r': escaped += "\\r"; break;
    default: escaped += c;
    }
  }
  return escaped;
}

std::string Unescape(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    plain += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return plain;
}

// Only a plain name inside the folder: an index edited by hand must not
// point the check at another folder's files. (On Windows a ":" names a
// drive, "C:x.jpg", or a stream of another file.)
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.front() != '.' &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

template <class Value>
bool Number(std::string_view text, Value& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// The file's modification time as the file system counts it; 0 when unknown.
long long ModifiedTime(const std::filesystem::path& file) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(file, error);
  return error ? 0 : static_cast<long long>(time.time_since_epoch().count());
}

// The index file of a folder when it is a regular file (a FIFO or a device
// in its place would block or never end).
// The index as a plain file of its own: a symbolic link planted in its place
// is not followed.
bool IsIndexFile(const std::filesystem::path& file, std::uintmax_t* size = nullptr) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) return false;
  if (size) *size = std::filesystem::file_size(file, error);
  return !error;
}

// Calls line(text, open) for each line of the file, at most LongestLine
// bytes each (a longer one is passed over whole) and LargestFile bytes in
// all, until it returns false; open is true for a last line without its
// line break.
template <class OnLine>
void ReadLines(const std::filesystem::path& file, std::uintmax_t limit, OnLine line) {
  std::ifstream in(file, std::ios::binary);
  std::string text;
  bool tooLong = false;
  std::uintmax_t read = 0;
  char buffer[16 * 1024];
  while (read < limit && in) {
    in.read(buffer, sizeof buffer);
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    read += static_cast<std::uintmax_t>(got);
    for (std::streamsize i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c == '\n') {
        if (!tooLong && !line(std::string_view(text), false)) return;
        text.clear();
        tooLong = false;
      } else if (!tooLong) {
        if (text.size() == PhotoIndex::LongestLine) {
          tooLong = true;
          text.clear();
        } else {
          text += c;
        }
      }
    }
  }
  // A last line without its line break, unless the read stopped at the limit
  // in the middle of one.
  if (!text.empty() && !tooLong && in.eof()) line(std::string_view(text), true);
}

} // namespace

PhotoIndex::PhotoIndex(std::filesystem::path folder, std::string albumId, bool readEntries, std::size_t entryLimit)
    : m_folder(std::move(folder)), m_albumId(std::move(albumId)), m_keepsEntries(readEntries),
      m_entryLimit(entryLimit) {
  Read(m_folder, readEntries);
}

void PhotoIndex::Read(const std::filesystem::path& folder, bool entries) {
  const std::filesystem::path file = folder / FileName;
  std::uintmax_t size = 0;
  if (!IsIndexFile(file, &size)) return;
  const bool own = folder == m_folder;
  if (own) m_hasHeader = size > 0;
  if (own && size > 0) {
    // Only the last byte is needed to add lines safely.
    std::ifstream in(file, std::ios::binary);
    in.seekg(-1, std::ios::end);
    char last = '\n';
    in.get(last);
    m_lastLineOpen = last != '\n';
  }
  if (!entries) return;
  ReadLines(file, LargestFile, [&](std::string_view line, bool) {
    if (m_entries.size() >= m_entryLimit) {
      m_limitReached = true;
      return false;
    }
    // A line written on Windows ends in a carriage return too.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('#')) return true;
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
      const std::size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    if (fields.size() != 3 && fields.size() != 5) return true;
    const std::string name = Unescape(fields[1]);
    Entry entry;
    if (!Number(fields[2], entry.size) || !IsPlainFileName(name)) return true;
    if (fields.size() == 5) {
      entry.proven = Number(fields[3], entry.modified) && Number(fields[4], entry.hash, 16);
      if (!entry.proven) return true;
    }
    entry.file = folder / platform::PathOfUtf8(name);
    m_entries.emplace(Unescape(fields[0]), std::move(entry));
    return true;
  });
}

std::string PhotoIndex::AlbumOf(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / FileName;
  if (!IsIndexFile(file)) return {};
  std::string album;
  ReadLines(file, LongestLine + 1, [&](std::string_view line, bool) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(AlbumHeader)) album = Unescape(line.substr(AlbumHeader.size()));
    return false;
  });
  return album;
}

void PhotoIndex::AddEntriesOf(const std::filesystem::path& folder) {
  if (folder != m_folder) Read(folder, true);
}

PhotoIndex::Saved PhotoIndex::Check(std::string_view address, std::filesystem::path* damaged) const {
  Saved found = Saved::No;
  const auto [first, last] = m_entries.equal_range(platform::GbkToUtf8(address));
  for (auto it = first; it != last; ++it) {
    const Entry& entry = it->second;
    // A link of the right size in the photo's place is no saved photo.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(entry.file, error))) continue;
    const std::uintmax_t size = std::filesystem::file_size(entry.file, error);
    bool whole = !error && size == entry.size;
    // An unchanged modification time spares reading the photo again.
    if (whole && entry.proven && ModifiedTime(entry.file) != entry.modified) {
      std::uint64_t hash = 0;
      whole = HashFile(entry.file, hash) && hash == entry.hash;
    }
    if (whole) return Saved::Yes;
    if (error) continue;
    found = Saved::Damaged;
    if (damaged) *damaged = entry.file;
  }
  return found;
}

bool PhotoIndex::Record(std::string_view address, const std::string& file, std::uint64_t size, std::uint64_t hash) {
  const std::string utf8Address = platform::GbkToUtf8(address);
  std::string text;
  // A line cut off by an earlier run is closed first, so that this one
  // stands on a line of its own.
  if (m_lastLineOpen) text += '\n';
  // A new index says whose photos its folder holds, so that another album
  // with the same folder name is never put into it.
  if (!m_hasHeader) text += std::string(AlbumHeader) + Escape(m_albumId) + "\n";
  const std::filesystem::path path = m_folder / platform::PathOfUtf8(file);
  const long long modified = ModifiedTime(path);
  char hashText[17] = {};
  std::to_chars(hashText, hashText + 16, hash, 16);
  text += Escape(utf8Address) + "\t" + Escape(file) + "\t" + std::to_string(size) + "\t" + std::to_string(modified) +
          "\t" + hashText + "\n";
  // One short append: a cut-off run leaves whole lines, at worst a last
  // partial one, which reads as no entry.
  if (!platform::AppendToFile(m_folder / FileName, platform::ToBytes(text))) return false;
  m_lastLineOpen = false;
  m_hasHeader = true;
  // Only a run that skips saved photos asks again (a photo listed twice);
  // kept by every other run, the entries would grow with the album.
  if (m_keepsEntries) m_entries.emplace(utf8Address, Entry{path, size, true, modified, hash});
  return true;
}

} // namespace download
