#pragma once

#include "window_model/window.h"
#include "catalogue/configuration.h"
#include "web/text.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace download {

using catalogue::Configuration;
using web::ByteBuffer;
using web::Text;

// One ticked album of a run, as its row gives it.
struct DownloadJob {
  Text countText;
  Text photoListAddress;
  Text albumName;
  Text albumId;
};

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

// A photo that was not saved, for the run's failure list.
struct FailedPhoto {
  Text album;
  int index = 0;  // 0: the album's photos could not be listed at all
  Text address;
  int status = 0;
  Text reason;  // GBK, as in the log line
};

// What one run did, for the tally at its end.
struct RunTally {
  int albums = 0;
  int saved = 0;
  int failed = 0;
  int skipped = 0;
  std::vector<FailedPhoto> failures;
};

// Downloads one album into its folder: the photo list (up to ten attempts),
// then every photo, from the fallback host after a 404. A photo that neither
// host delivers is logged and not written. Every photo saved is added to the
// folder's index; with skipSaved, a photo the index holds whose file is still
// there is not fetched again.
void DownloadAlbum(model::Window& window, const Configuration& config, const DownloadJob& job, RunFolders& folders,
                   RunTally& tally, bool skipSaved = false);

// Every photo address of a photo list, in order: the text between each
// "ourl:'" and the next "',". A blank entry stays in the list as a photo of
// the album that has no address, so that no photo after it is lost.
web::TextList PhotoAddressesOf(std::string_view photoList);

// The random part of photo file names, 1 to 2000, reseeded from the clock
// before every draw with a running offset, so that two draws in the same
// millisecond differ.
class PhotoNameRandom {
public:
  int Next();
  // Reseeds from a given tick count (tests).
  int NextAt(std::uint32_t tickCount);

private:
  std::uint32_t m_offset = 0;
};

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

} // namespace download
