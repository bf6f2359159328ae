#pragma once

#include "window_model/window.h"
#include "catalogue/configuration.h"
#include "web/text.h"

#include <vector>

namespace download {

using catalogue::Configuration;
using web::ByteBuffer;
using web::Text;

// The button trio: start a run, pause it, continue it. Exactly one of the
// three buttons is visible at any time.
void StartDownload(model::Window& window, const Configuration& config);
void PauseDownload(model::Window& window);
void ContinueDownload(model::Window& window);

// The file in the account folder to which every run with failed photos adds
// its list.
Text FailureListName();
// The status label while a download is paused.
Text PausedStatus();

// The download worker: ticked rows become jobs, each downloaded in turn.
// The end of a run tells its figures in the log and the message box.
void DownloadSelected(model::Window& window, const Configuration& config);

} // namespace download
