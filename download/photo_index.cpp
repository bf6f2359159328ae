#include "download/photo_index.h"

#include "platform/codepage.h"
#include "platform/files.h"

#include <charconv>
#include <fstream>
#include <system_error>

namespace download {
namespace {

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
// point the check at another folder's files.
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace

PhotoIndex::PhotoIndex(std::filesystem::path folder) : m_folder(std::move(folder)) {
  std::ifstream in(m_folder / FileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    m_lastLineOpen = in.eof();
    const std::size_t firstTab = line.find('\t');
    const std::size_t secondTab = firstTab == std::string::npos ? firstTab : line.find('\t', firstTab + 1);
    if (secondTab == std::string::npos) continue;
    const std::string_view sizeText = std::string_view(line).substr(secondTab + 1);
    Entry entry;
    entry.file = Unescape(std::string_view(line).substr(firstTab + 1, secondTab - firstTab - 1));
    const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), entry.size);
    if (error != std::errc() || end != sizeText.data() + sizeText.size() || !IsPlainFileName(entry.file)) continue;
    m_entries.emplace(Unescape(std::string_view(line).substr(0, firstTab)), std::move(entry));
  }
}

bool PhotoIndex::HasSaved(std::string_view address) const {
  const auto [first, last] = m_entries.equal_range(platform::GbkToUtf8(address));
  for (auto it = first; it != last; ++it) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_folder / it->second.file, error);
    if (!error && size == it->second.size) return true;
  }
  return false;
}

bool PhotoIndex::Record(std::string_view address, const std::string& file, std::uint64_t size) {
  const std::string utf8Address = platform::GbkToUtf8(address);
  // A line cut off by an earlier run is closed first, so that this one
  // stands on a line of its own.
  const std::string line = (m_lastLineOpen ? "\n" : "") + Escape(utf8Address) + "\t" + Escape(file) + "\t" +
                           std::to_string(size) + "\n";
  // One short append: a cut-off run leaves whole lines, at worst a last
  // partial one, which reads as no entry.
  if (!platform::AppendToFile(m_folder / FileName, platform::ToBytes(line))) return false;
  m_lastLineOpen = false;
  m_entries.emplace(utf8Address, Entry{file, size});
  return true;
}

} // namespace download
