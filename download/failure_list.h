#pragma once

#include "web/text.h"

#include <filesystem>
#include <vector>

namespace download {

// The file in the account folder to which every run with failed photos adds
// its list (GBK).
web::Text FailureListName();

// One photo that was not saved, as the failure list names it (GBK texts).
struct FailureListEntry {
  web::Text album;
  int index = 0;  // 0: the album's photos could not be listed at all
  web::Text address;
  int status = 0;
  web::Text reason;
};

// Appends a run's failed photos to the account folder's failure list (UTF-8,
// one tab-separated line a photo under a header with the date). False when
// it could not be written.
bool AppendFailureList(const std::filesystem::path& accountFolder, const std::vector<FailureListEntry>& failures);

} // namespace download
