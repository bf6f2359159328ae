#pragma once

#include "app/model/window.h"
#include "catalogue/configuration.h"

namespace frontend {

using catalogue::Configuration;
using platform::Text;

// What a listing takes from the window when it starts.
struct ListingRequest {
  Text entry;  // the account box, GBK
  bool covers = false;
  bool resolveOwn = false;
};

// Click handler of the fetch button: checks the account box, captures the
// browser's document cookie and starts the album-list worker. The button
// stays disabled until that worker ends, so two runs never fill the list
// together.
void StartAlbumFetch(model::Window& window, const Configuration& config);

// The album-list worker: one listing through the engine, its progress and
// rows posted to the window as they come.
void FetchAlbumList(model::Window& window, const Configuration& config, const ListingRequest& request);
// The same with the window's inputs as they stand (tests and benchmarks).
void FetchAlbumList(model::Window& window, const Configuration& config);

} // namespace frontend
