#pragma once

#include "platform/transfer.h"
#include "platform/types.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace web {

// Why something the engine asked for did not come or could not be kept. One
// value from the transfer core up to the front-ends; the words for it are
// chosen by FailureWords, so the log, the failure list and the command line
// say the same of the same fault.
struct Failure {
  enum class Kind {
    None,
    Transfer,       // the transfer itself failed (transfer says how)
    Status,         // a whole reply with a status other than 200
    NoData,         // 200 with an empty body
    WebPage,        // a web page instead of a photo
    NotPicture,     // a body that is no picture at all
    CutShort,       // a JPEG that stops before its end
    TemporaryFile,  // no temporary file could be made in the folder (path)
    TemporaryWrite, // the temporary file could not be finished
    NoFreeName,     // whole and checked, but no free name (path: the last tried)
    EmptyAddress,   // the photo list gave a blank entry
    AlbumFolder,    // the album folder could not be made (path)
    FolderInUse,    // another copy of the program downloads into the account folder (path)
    NoPhotoList,    // the photo list gave no photo address at all
  };
  Kind kind = Kind::None;
  platform::transfer::Failure transfer = platform::transfer::Failure::None;
  int status = 0;    // the reply's status; 0 when no whole reply came
  int attempts = 0;  // how many times it was asked
  std::string address;  // the address asked when it failed
  std::filesystem::path path;
  std::uint64_t cap = 0;  // the bound a too-large body went past

  bool Failed() const { return kind != Kind::None; }
};

// The words for a failure (GBK, as the failure list's reason column holds
// them); empty for a status alone, which its own column shows.
platform::Text FailureWords(const Failure& failure);

} // namespace web
