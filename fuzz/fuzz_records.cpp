// DeriveAccountName, AlbumListScriptAddress and the Album record reading on
// any entry, home page and album-list script. Fields: entry, home page,
// script. Options: the configuration (demo or live).
#include "catalogue/records.h"
#include "fuzz/fuzz_support.h"
#include "platform/codepage.h"
#include "tests/support/regex_reference/regex_object.h"
#include "web/text.h"

#include <vector>

using namespace fuzzing;

namespace {

void CheckAccount(const catalogue::Configuration& config, std::string_view entry) {
  const std::optional<Text> account = catalogue::DeriveAccountName(config, entry);
  std::string_view root = config.AlbumSiteRoot;
  root.remove_suffix(1);
  const bool bySuffix = web::FindText(entry, config.UserSubdomainSuffix) != -1;
  const bool byRoot = web::FindText(entry, root) != -1;
  Require(account.has_value() == (bySuffix || byRoot), "entry accepted or rejected against the rules", entry);
  if (account && bySuffix) Require(IsSubstring(entry, *account), "account name is not part of the entry", entry, *account);
}

void CheckScriptAddress(std::string_view page) {
  const Text address = catalogue::AlbumListScriptAddress(page);
  Require(IsSubstring(page, address), "script address is not part of the page", page, address);
  Require(web::FindText(address, "'") == -1, "script address runs past its apostrophe", page, address);
}

// The script reads back unchanged through the code page: every field the
// engine hands back is then the script's own bytes.
bool IsPlainGbk(std::string_view text) {
  return platform::WideToMultiByte(platform::CodePageGbk, platform::MultiByteToWide(platform::CodePageGbk, text)) ==
         text;
}

constexpr std::string_view RecordPattern =
    R"(id:(.*?),name:'(.*?)',s:(.*?),count:(.*?),t:(.*?)',lurl:'(.*?)\/(.*?)',dmt:(.*?)purl:'(.*?)')";

void CheckRecords(std::string_view script) {
  const std::vector<catalogue::AlbumRecord> records = catalogue::FindAlbumRecords(script);
  const bool plain = IsPlainGbk(script) && script.find('\0') == std::string_view::npos;
  for (const catalogue::AlbumRecord& record : records) {
    const Text fields[] = {record.albumId, record.name, record.countText, record.coverPath, record.photoListAddress};
    for (const Text& field : fields) {
      Require(field.find('\n') == Text::npos, "a record field spans a line break", script, field);
      Require(field.find('\0') == Text::npos, "a record field holds a NUL byte", script, field);
      if (plain) Require(IsSubstring(script, field), "a record field is not from the script", script, field);
    }
  }
  // The regular-expression engine with the record pattern is the reference,
  // wherever it finishes within its time limit.
  if (!plain) return;
  web::RegexObject regex;
  if (!regex.Create(RecordPattern, script)) return;
  Require(regex.MatchCount() == static_cast<int>(records.size()), "record count differs from the pattern's", script);
  for (int i = 1; i <= regex.MatchCount() && i <= static_cast<int>(records.size()); ++i) {
    const catalogue::AlbumRecord& record = records[i - 1];
    Require(record.albumId == regex.SubMatchText(i, 1) && record.name == regex.SubMatchText(i, 2) &&
                record.countText == regex.SubMatchText(i, 4) && record.coverPath == regex.SubMatchText(i, 7) &&
                record.photoListAddress == regex.SubMatchText(i, 9),
            "record fields are not the pattern's groups", script);
  }
}

// A script made of whole records, one per line, between lines of any text
// the input gives: every record is found, in order, with its fields.
void CheckEveryValidRecordFound(std::string_view noise) {
  Text filler;
  for (const char c : noise) {
    if (c != '\n' && c != '\0') filler += c;
  }
  Text script;
  for (int i = 1; i <= 3; ++i) {
    script += filler + "\n{id:" + std::to_string(i) + ",name:'n" + std::to_string(i) +
              "',s:0,count:1,t:'0',lurl:'1/c.jpg',dmt:0,purl:'p.js'}\n";
  }
  script += filler;
  std::vector<catalogue::AlbumRecord> records = catalogue::FindAlbumRecords(script);
  // A filler line may hold records of its own; the three are those named n1..n3.
  std::erase_if(records, [](const catalogue::AlbumRecord& r) { return r.countText != "1" || r.coverPath != "c.jpg"; });
  int next = 1;
  for (const catalogue::AlbumRecord& record : records) {
    if (next <= 3 && record.albumId == std::to_string(next) && record.name == "n" + std::to_string(next)) ++next;
  }
  Require(next == 4, "a whole record on its own line was not found", script);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const catalogue::Configuration demo = catalogue::DemoConfiguration(18163);
  const Input in = Split(data, size);
  const catalogue::Configuration& config = in.Flag(0, 0) ? catalogue::LiveConfiguration() : demo;
  CheckAccount(config, in.Field(0));
  CheckAccount(config, web::TrimSpaces(in.Field(0)));
  CheckScriptAddress(in.Field(1));
  CheckRecords(in.Field(2));
  CheckEveryValidRecordFound(in.Field(2));
  return 0;
}
