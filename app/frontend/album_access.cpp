#include "app/frontend/album_access.h"

#include "app/frontend/album_rows.h"
#include "engine/engine.h"
#include "platform/codepage.h"
#include "web/paced_wait.h"
#include "web/text.h"

#include <string>

namespace frontend {
namespace {

constexpr int SignInPage = 0;
constexpr int AlbumPage = 1;

} // namespace

void RequestAlbumAccess(model::Window& window, const Configuration& config) {
  const model::Controls& ui = window.ui;
  const int row = ui.超级列表框1.CurrentRow();
  if (ui.超级列表框1.Cell(row, ColumnAccess) != "双击获取权限"_gbk) return;

  const std::string page = engine::AlbumPageAddress(config, platform::GbkToUtf8(window.state.AccountName()),
                                                    ui.超级列表框1.Cell(row, ColumnAlbumId));
  ui.编辑框_url.SetText(page);
  ui.超文本浏览框1.SetAddress(page);
  ui.选择夹1.SetCurrentPage(SignInPage);
  ui.编辑框_权限_id.SetText(ui.超级列表框1.Cell(row, ColumnAlbumId));
  ui.编辑框_权限_行号.SetText(std::to_string(row));
}

namespace {

// What the confirmation reads from the window: the album asked for and the
// row it sat in.
struct PendingAccess {
  Text albumId;
  int row = 0;
};

PendingAccess PendingOf(const model::Controls& ui) {
  return {web::GetMiddleText(ui.编辑框_url.GetText(), "aid=", "&"), web::TextToInt(ui.编辑框_权限_行号.GetText())};
}

void ShowAccess(const model::Controls& ui, const PendingAccess& pending, const std::string& address) {
  // The list may have been fetched again since the double-click: the row
  // must still hold the album that was asked for.
  const bool rowStillMatches = ui.超级列表框1.Cell(pending.row, ColumnAlbumId) == pending.albumId;
  if (!address.empty() && rowStillMatches) {
    ui.超级列表框1.SetCell(pending.row, ColumnAccess, "已取得"_gbk);
    ui.超级列表框1.SetCell(pending.row, ColumnPhotoList, address);
    ui.选择夹1.SetCurrentPage(AlbumPage);
    ui.超级列表框1.SelectRow(pending.row);
  } else {
    ui.ShowNotice("获取失败"_gbk);
    ui.选择夹1.SetCurrentPage(AlbumPage);
  }
  ui.编辑框_权限_id.Clear();
  ui.编辑框_权限_行号.Clear();
}

} // namespace

void ConfirmAlbumAccess(model::Window& window, const Configuration& config) {
  const PendingAccess pending = PendingOf(window.ui);
  web::PacedWait(100);
  ShowAccess(window.ui, pending, engine::ResolveAccess(config, pending.albumId));
}

void StartAlbumAccessConfirmation(model::Window& window, const Configuration& config) {
  const model::Button& button = window.ui.按钮4;
  if (!button.IsEnabled()) return;
  // It writes a row: a listing must not clear and refill the rows between
  // its check of the row and its write, so the two never run together.
  if (!window.state.TryBeginAlbumFetch()) {
    window.ui.ShowMessage("正在获取相册列表或下载相册，完成后再确认权限"_gbk);
    return;
  }
  button.SetEnabled(false);
  window.workers.Reap();
  const PendingAccess pending = PendingOf(window.ui);
  window.workers.Start([&window, &config, pending] {
    web::PacedWait(100);
    const std::string address = engine::ResolveAccess(config, pending.albumId);
    window.ui.backend.Post([&window, pending, address] {
      ShowAccess(window.ui, pending, address);
      // Released before the button comes back: once it is back, a download
      // or a listing may start.
      window.state.EndAlbumFetch();
      window.ui.按钮4.SetEnabled(true);
    });
  });
}

} // namespace frontend
