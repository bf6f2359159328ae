/*
 * Serves the two save-location buttons. Both read the save location box and fall back to the
 * default save folder when it is empty. One then runs the shell's folder picker and writes the
 * choice back into the box; the other hands the folder to the shell's URL opener.
 */
#include "app/save_location.h"

#include "app/qt_text.h"
#include "platform/codepage.h"
#include "web/text.h"

#include <QDir>

namespace app {

QString BrowseForFolder(model::AppState& state, const Shell& shell, const platform::Text& title,
                        const QString& startFolder) {
  // The start folder is stored before the picker check, so it is recorded even when the shell has
  // no picker.
  state.SetPickerStartFolder(ToGbk(startFolder));
  if (!shell.pickFolder) return {};
  QString chosen = shell.pickFolder(ToQt(title), startFolder);
  // Nothing after a zero character can be part of a folder name.
  const qsizetype zero = chosen.indexOf(QChar(0));
  if (zero >= 0) chosen.truncate(zero);
  return QDir::toNativeSeparators(chosen).trimmed();
}

void ChooseSaveLocation(model::Window& window, const Shell& shell) {
  const model::EditBox& box = window.ui.编辑框_保存位置;
  QString start = QString::fromStdString(box.TypedText()).trimmed();
  if (start.isEmpty()) start = DefaultSaveFolder(shell.programDirectory);
  const QString chosen = BrowseForFolder(window.state, shell, "选择相册的存放位置"_gbk, start);
  // An empty result, from a cancel or a missing picker, leaves the box untouched.
  if (!chosen.isEmpty()) box.SetTypedText(chosen.toStdString());
}

void OpenSaveLocation(model::Window& window, const Shell& shell) {
  QString target = QString::fromStdString(window.ui.编辑框_保存位置.TypedText());
  // The folder an empty box saves into.
  if (target.isEmpty()) target = DefaultSaveFolder(shell.programDirectory);
  if (shell.openUrl) shell.openUrl(QUrl::fromLocalFile(target));
}

} // namespace app
