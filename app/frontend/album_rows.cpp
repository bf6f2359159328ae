/*
 * Fills and edits 超级列表框1's rows for the album listing and for the select-all and invert boxes. A
 * cover is drawn onto 画板1, captured from it and appended to the listing's image list, which is
 * given to the list view again after each addition. AddAlbumRow stores the returned index in the
 * row's cover cell.
 */
#include "app/frontend/album_rows.h"

#include "platform/codepage.h"

#include <string>

namespace frontend {

model::ImageList NewThumbnailList() {
  model::ImageList list;
  list.width = ThumbnailSize;
  list.height = ThumbnailSize;
  list.transparentColour = 0xFFFFFFFFu;
  return list;
}

int AddCoverThumbnail(model::Window& window, model::ImageList& thumbnails, const ByteBuffer& picture) {
  const model::Canvas& surface = window.ui.画板1;
  // An empty picture draws nothing, so the capture holds whatever 画板1 last showed.
  if (!picture.empty()) surface.DrawPicture(picture, 0, 0, ThumbnailSize, ThumbnailSize);

  model::Picture thumbnail = surface.TakePicture(ThumbnailSize, ThumbnailSize);
  if (thumbnail.IsNull()) return -1;
  thumbnails.pictures.push_back(std::move(thumbnail));
  // The whole list is set again so the view sees the new picture.
  window.ui.超级列表框1.SetSmallImageList(thumbnails);
  // The new picture's index; for example, the third thumbnail returns 2.
  return static_cast<int>(thumbnails.pictures.size()) - 1;
}

int AddAlbumRow(model::Window& window, const Text& albumId, const Text& name, const Text& countText,
                const Text& photoListAddress, std::optional<int> picture) {
  const model::ListView& list = window.ui.超级列表框1;
  const int row = list.InsertRow();
  // Row numbers shown to the user start at 1.
  list.SetCell(row, ColumnNumber, std::to_string(row + 1));
  list.SetCell(row, ColumnName, name);
  if (picture && *picture >= 0) list.SetCellImage(row, ColumnCover, *picture);
  list.SetCell(row, ColumnCount, countText);
  list.SetCell(row, ColumnAlbumId, albumId);
  list.SetCell(row, ColumnPhotoList, photoListAddress);
  const bool hasAddress = !photoListAddress.empty();
  // A row is checked only when its photo-list address is already known.
  list.SetCell(row, ColumnAccess, hasAddress ? "已取得"_gbk : "双击获取权限"_gbk);
  list.SetChecked(row, hasAddress ? 1 : 0);
  return row;
}

void SelectAllRows(model::Window& window) {
  // Unticking the box leaves the checks as they are. Ticking it unticks 反选, so the two boxes are
  // never ticked together.
  if (window.ui.选择框_全选.Ticked() == 0) return;
  window.ui.选择框_反选.SetTicked(0);
  const model::ListView& list = window.ui.超级列表框1;
  const int rows = list.RowCount();
  for (int row = 0; row < rows; ++row) list.SetChecked(row, 1);
}

void InvertRows(model::Window& window) {
  if (window.ui.选择框_反选.Ticked() == 0) return;
  window.ui.选择框_全选.SetTicked(0);
  const model::ListView& list = window.ui.超级列表框1;
  const int rows = list.RowCount();
  for (int row = 0; row < rows; ++row) {
    const int state = list.Checked(row);
    // States other than 0 and 1 are left unchanged.
    if (state == 1) {
      list.SetChecked(row, 0);
    } else if (state == 0) {
      list.SetChecked(row, 1);
    }
  }
}

// The new state is not used; the toggled row is selected.
void SelectToggledRow(model::Window& window, int row, int /*state*/) { window.ui.超级列表框1.SelectRow(row); }

void ClearProgressCells(const model::Controls& ui) {
  ui.进度条1.SetPosition(0);
  ui.标签_进度条比例.Clear();
  ui.标签_选择了相册数量.Clear();
  ui.标签_正在下载相册.Clear();
  ui.标签_第多少张照片.Clear();
}

} // namespace frontend
