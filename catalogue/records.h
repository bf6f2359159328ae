#pragma once

#include "catalogue/configuration.h"

#include <optional>
#include <string_view>
#include <vector>

// How the account box entry, the account's home page and its album-list
// script are read.
namespace catalogue {

// One album as the album-list script describes it, every field GBK exactly
// as captured (not trimmed, not unescaped).
struct AlbumRecord {
  Text albumId;
  Text name;
  Text countText;
  Text coverPath;
  Text photoListAddress;  // without scheme; empty when the service names none
};

// The account name from a trimmed entry in the per-user subdomain form or the
// path form of a home-page address; nullopt when the entry is neither. An
// accepted entry may still give an empty name.
std::optional<Text> DeriveAccountName(const Configuration& config, std::string_view entry);

// The album-list script's address as the home page names it; empty when it
// names none.
Text AlbumListScriptAddress(std::string_view homePage);

// Every album record of the script, in order. A record is what the pattern
//   id:(.*?),name:'(.*?)',s:(.*?),count:(.*?),t:(.*?)',lurl:'(.*?)\/(.*?)',dmt:(.*?)purl:'(.*?)'
// matches, case-blind, with "." standing for any character but a line break
// (the cover path is group 7, the photo-list address group 9). The scan is
// linear in the script's length: a line whose markers cannot all follow an
// "id:" ends the search on that line at once. A NUL byte reads as a blank.
std::vector<AlbumRecord> FindAlbumRecords(std::string_view script);

} // namespace catalogue
