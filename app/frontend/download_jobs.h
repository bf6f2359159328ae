#pragma once

#include "app/model/window.h"
#include "catalogue/configuration.h"
#include "engine/engine.h"

#include <memory>
#include <vector>

namespace frontend {

using catalogue::Configuration;
using platform::Text;

// The button trio: start a run, pause it, continue it. Exactly one of the
// three buttons is visible at any time.
void StartDownload(model::Window& window, const Configuration& config);
void PauseDownload(model::Window& window);
void ContinueDownload(model::Window& window);

// The status label while a download is paused.
Text PausedStatus();

// What a run takes from the window when it starts: the ticked rows that
// have a photo-list address and a count, in order, and the run's options.
struct RunRequest {
  std::vector<engine::Album> albums;
  engine::RunOptions options;
  int leftOut = 0;  // ticked rows without access or count: named in the log, not run
};
// Reads the ticked rows and the check box, writes the selection and the rows
// left out into the log. GUI thread.
RunRequest TakeRunRequest(model::Window& window);

// The download worker: the run through the engine, its events posted to the
// window; the end of the run tells its figures in the log and a message box.
void RunDownload(model::Window& window, const Configuration& config, const RunRequest& request,
                 engine::RunControl& control);
// Both, on the calling thread (benchmarks).
void DownloadSelected(model::Window& window, const Configuration& config);

} // namespace frontend
