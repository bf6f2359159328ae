#pragma once

#include "web/text.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace download {

using web::Text;

// The album name without the characters a folder name cannot hold, stepping
// over double-byte characters whole.
Text SanitizeFolderName(std::string_view name);

// True when the character that begins at index i (by the GBK rule) is one the
// code page reads as that one character: a single byte below 0x80, or a lead
// byte and its second byte that convert to one character and back. A lead
// byte without a second byte, or a pair such as 80 2F that converts as two
// characters, is not.
bool IsWholeCharacter(std::string_view text, std::size_t i);
// The sanitized album name followed directly by the photo count text and
// the suffix. A name too long for one folder on disk (more than 255 bytes
// as the file system stores it) is shortened at a whole character; the count
// and the suffix are kept.
Text AlbumFolderName(std::string_view albumName, std::string_view countText, std::string_view suffix = {});
inline constexpr std::size_t LongestFolderBytes = 255;

using Path = std::filesystem::path;

// The save location as the user typed it (UTF-8, every character kept but
// blanks at either end), or, when the box is empty, the default save folder
// (UTF-8) when there is one and the program's folder when not. Runs of "\"
// read as one separator, as in every path of the program.
Path SaveRoot(std::string_view typedSaveBox, std::string_view defaultSaveFolder = {});
// Save root / account / album folder name: the one place where the account
// name (GBK, from the service) becomes part of a path.
Path AlbumFolderPath(const Path& saveRoot, std::string_view accountName, std::string_view albumFolderName);
// The account's folder under the save root.
Path AccountFolderPath(const Path& saveRoot, std::string_view accountName);

// A path as the log shows it (GBK; a character GBK cannot hold reads "?").
Text PathText(const Path& path);

// Creates the folder and every folder above it; 1 when it exists afterwards,
// 0 otherwise.
int EnsureDirectory(const Path& folder);
// Creates the album folder when it is not there, with one second attempt;
// true when it exists afterwards.
bool CreateAlbumFolder(const Path& albumFolder);

// An account name that is safe as one folder below the save root, the same
// on every system: "/", "\", the characters Windows holds in no name
// (< > : " | ? *), control bytes, byte pairs that are no character of the
// code page and the dots and blanks at its end become "_"; an empty
// name and a Windows device name (CON, NUL, COM1 and the like, with or
// without an extension) get a "_" in front.
Text SafeFolderComponent(std::string_view name);
// CON, PRN, AUX, NUL, COM0-COM9 and LPT0-LPT9 in any case, alone or before a
// dot: names Windows gives to devices, not to files.
bool IsDeviceName(std::string_view name);


// The album folders one run has given out, so that two albums never share
// one: a name another album of the run already has gets "_" and the album ID
// ("ab2_2004"). Names are compared as a file system that ignores ASCII case
// would.
// A folder that already holds another album's photos by an earlier run (its
// index names that album) is passed over the same way.
class RunFolders {
public:
  // ownerOnDisk: the album ID the folder of that name holds photos of, empty
  // when none is known.
  using OwnerOnDisk = std::function<std::string(const Text& folderName)>;
  Text Claim(std::string_view albumName, std::string_view countText, const Text& albumId,
             const OwnerOnDisk& ownerOnDisk = {});

  // The folders under the account folder whose index names the album: its
  // photos of earlier runs, also under a name with another photo count. The
  // account folder is looked through once per run.
  std::vector<std::filesystem::path> FoldersOf(const std::filesystem::path& accountFolder, const Text& albumId);

private:
  std::map<Text, Text> m_owners;  // folded folder name -> album ID
  std::filesystem::path m_scanned;
  std::multimap<std::string, std::filesystem::path> m_onDisk;  // album ID -> folder
};

} // namespace download
