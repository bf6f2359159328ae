/*
 * Builds the album screen's handler table. Each Handlers member gets a lambda that passes the
 * window it is called with on to one frontend function. The handlers that need the catalogue
 * configuration share one heap copy made here, so the caller's config may go away once this
 * returns. The row and download-control handlers capture nothing.
 */
#include "app/album_handlers.h"

#include "app/frontend/album_access.h"
#include "app/frontend/album_list.h"
#include "app/frontend/album_rows.h"
#include "app/frontend/download_jobs.h"

#include <memory>

namespace app {

Handlers AlbumHandlers(const catalogue::Configuration& config) {
  // Shared, so that workers started by a handler keep a configuration that
  // lives as long as the handlers do.
  auto shared = std::make_shared<const catalogue::Configuration>(config);
  Handlers handlers;
  handlers.StartAlbumFetch = [shared](model::Window& w) { frontend::StartAlbumFetch(w, *shared); };
  handlers.RequestAlbumAccess = [shared](model::Window& w) { frontend::RequestAlbumAccess(w, *shared); };
  // The button's handler is the worker form, StartAlbumAccessConfirmation, not the synchronous
  // ConfirmAlbumAccess, so the window keeps responding while the server answers.
  handlers.ConfirmAlbumAccess = [shared](model::Window& w) { frontend::StartAlbumAccessConfirmation(w, *shared); };
  handlers.SelectToggledRow = [](model::Window& w, int row, int state) { frontend::SelectToggledRow(w, row, state); };
  handlers.SelectAllRows = [](model::Window& w) { frontend::SelectAllRows(w); };
  handlers.InvertRows = [](model::Window& w) { frontend::InvertRows(w); };
  handlers.StartDownload = [shared](model::Window& w) { frontend::StartDownload(w, *shared); };
  handlers.PauseDownload = [](model::Window& w) { frontend::PauseDownload(w); };
  handlers.ContinueDownload = [](model::Window& w) { frontend::ContinueDownload(w); };
  return handlers;
}

} // namespace app
