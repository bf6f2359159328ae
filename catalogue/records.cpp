#include "catalogue/records.h"

#include "platform/codepage.h"
#include "web/text.h"

#include <array>
#include <string>

namespace catalogue {
namespace {

// The record's fixed markers; the nine groups stand between them.
constexpr std::array<std::u16string_view, 10> RecordMarkers = {
    u"id:", u",name:'", u"',s:", u",count:", u",t:", u"',lurl:'", u"/", u"',dmt:", u"purl:'", u"'"};

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

// Where marker first stands in text[from, end), letters in any case; npos
// when it does not.
std::size_t FindMarker(std::u16string_view text, std::u16string_view marker, std::size_t from, std::size_t end) {
  if (end < marker.size()) return std::u16string_view::npos;
  for (std::size_t at = from; at + marker.size() <= end; ++at) {
    std::size_t k = 0;
    while (k < marker.size() && FoldAscii(text[at + k]) == marker[k]) ++k;
    if (k == marker.size()) return at;
  }
  return std::u16string_view::npos;
}

Text ToGbk(std::u16string_view units) { return platform::WideToMultiByte(platform::CodePageGbk, units); }

} // namespace

std::optional<Text> DeriveAccountName(const Configuration& config, std::string_view entry) {
  if (web::FindText(entry, config.UserSubdomainSuffix) != -1) {
    return web::GetMiddleText(entry, "http://", config.UserSubdomainSuffix);
  }
  std::string_view rootWithoutSlash = config.AlbumSiteRoot;
  if (rootWithoutSlash.ends_with('/')) rootWithoutSlash.remove_suffix(1);
  if (!rootWithoutSlash.empty() && web::FindText(entry, rootWithoutSlash) != -1) {
    Text name = web::GetMiddleText(entry, config.AlbumSiteRoot, "/");
    if (name.empty()) name = web::RemoveText(entry, config.AlbumSiteRoot);
    return name;
  }
  return std::nullopt;
}

Text AlbumListScriptAddress(std::string_view homePage) { return web::GetMiddleText(homePage, "albumUrl : '", "'"); }

std::vector<AlbumRecord> FindAlbumRecords(std::string_view script) {
  // Read as characters, not bytes, so that a marker never starts on the
  // second byte of a double-byte character.
  std::string plain(script);
  for (char& c : plain) {
    if (c == '\0') c = ' ';
  }
  const std::u16string text = platform::MultiByteToWide(platform::CodePageGbk, plain);

  std::vector<AlbumRecord> records;
  std::size_t lineStart = 0;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find(u'\n', lineStart);
    if (lineEnd == std::u16string::npos) lineEnd = text.size();
    // Each group takes the least it can, so every marker is the first of its
    // kind after the one before. When the markers cannot all follow an
    // "id:", they cannot follow any later "id:" of the line either.
    std::size_t cursor = lineStart;
    for (;;) {
      std::array<std::size_t, RecordMarkers.size()> at{};
      bool whole = true;
      for (std::size_t m = 0; m < RecordMarkers.size(); ++m) {
        at[m] = FindMarker(text, RecordMarkers[m], cursor, lineEnd);
        if (at[m] == std::u16string_view::npos) {
          whole = false;
          break;
        }
        cursor = at[m] + RecordMarkers[m].size();
      }
      if (!whole) break;
      const auto group = [&](std::size_t g) {
        const std::size_t begin = at[g - 1] + RecordMarkers[g - 1].size();
        return ToGbk(std::u16string_view(text).substr(begin, at[g] - begin));
      };
      records.push_back(AlbumRecord{group(1), group(2), group(4), group(7), group(9)});
    }
    lineStart = lineEnd + 1;
  }
  return records;
}

} // namespace catalogue
