/*
 * Builds the Shell of system services the window uses: the program directory, a folder picker, a
 * save-file picker and a URL opener through QDesktopServices. Both pickers use Qt's non-native
 * file dialog with a Chinese file list. It also decides the default save folder. That is the
 * program directory when it is a writable folder other than the installed one, and otherwise the
 * user's pictures folder or home.
 */
#include "app/shell.h"

#include "app/qt_text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStandardPaths>

#include <memory>

namespace app {
namespace {

// Qt's own file list names types, sizes and dates in the system's language
// (and its Chinese catalogue lacks the type names): the picker shows them
// in Chinese whatever the system's locale, as the rest of the window does.
class ChineseFileList : public QIdentityProxyModel {
public:
  using QIdentityProxyModel::QIdentityProxyModel;

  // Only display text from a file-system source is rewritten; other roles, other source models and
  // invalid indexes fall through to the identity mapping.
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
    // The file-system model's isDir, size and fileInfo take its own indexes, so the proxy index is
    // mapped back first.
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
    case 1: return files->isDir(source) ? QString() : m_chinese.formattedDataSize(files->size(source));
    case 2: {
      if (files->isDir(source)) return QStringLiteral("文件夹");
      const QString suffix = files->fileInfo(source).suffix();
      // For example, photo.jpg shows as "JPG 文件", and a file without a suffix shows as "文件".
      return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
    case 3: return m_chinese.toString(files->lastModified(source), QLocale::ShortFormat);
    default: return QIdentityProxyModel::data(index, role);
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const QString titles[] = {QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("类型"),
                                     QStringLiteral("修改日期")};
    // Vertical headers and sections past the fourth keep the base class's titles.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) return titles[section];
    return QIdentityProxyModel::headerData(section, orientation, role);
  }

private:
  QLocale m_chinese{QLocale::Chinese, QLocale::China};
};

} // namespace

QFileDialog* NewFileDialog(QWidget* parent, const QString& title, const QString& start) {
  auto* dialog = new QFileDialog(parent, title, start);
  // The platform's own dialog would speak the desktop's language instead.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setProxyModel(new ChineseFileList(dialog));
  return dialog;
}

QString ExecutableDirectory() {
  QString directory = QCoreApplication::applicationDirPath();
  while (directory.size() > 1 && directory.endsWith(QLatin1Char('/'))) directory.chop(1);
  return directory;
}

QString InstalledProgramDirectory() { return QStringLiteral(ORLIO_INSTALLED_BINDIR); }

bool IsPortableCopy(const QString& programDirectory) {
  const QFileInfo folder(programDirectory);
  // An empty, missing or read-only directory is never treated as portable.
  if (programDirectory.isEmpty() || !folder.isDir() || !folder.isWritable()) return false;
  const QFileInfo installed(InstalledProgramDirectory());
  // With no installed directory present, any writable folder counts as portable; canonical paths
  // make other spellings of the installed directory, such as symlinks, compare equal.
  return !installed.exists() || folder.canonicalFilePath() != installed.canonicalFilePath();
}

QString DefaultSaveFolder(const QString& programDirectory) {
  if (IsPortableCopy(programDirectory)) return QDir::toNativeSeparators(programDirectory);
  // writableLocation gives an empty string when the pictures location cannot be determined, hence
  // the home fallback.
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::homePath();
  return QDir::toNativeSeparators(pictures);
}

FolderPicker SystemFolderPicker() {
  return [](const QString& title, const QString& startFolder) {
    // The unique_ptr deletes the dialog once exec returns. The active window may be null, which
    // leaves the dialog top-level.
    std::unique_ptr<QFileDialog> dialog(NewFileDialog(QApplication::activeWindow(), title, startFolder));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // A cancel, or an accepted dialog with no selection, yields an empty string, which callers
    // read as a cancel.
    return dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty() ? dialog->selectedFiles().first()
                                                                                  : QString();
  };
}

SaveFilePicker SystemSaveFilePicker() {
  return [](const QString& title, const QString& suggested) {
    const QFileInfo file(suggested);
    // The dialog opens in the suggested file's folder with its name pre-filled, so "/home/a/x.zip"
    // opens /home/a with x.zip selected.
    std::unique_ptr<QFileDialog> dialog(NewFileDialog(QApplication::activeWindow(), title, file.absolutePath()));
    dialog->selectFile(file.fileName());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    return dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty() ? dialog->selectedFiles().first()
                                                                                  : QString();
  };
}

UrlOpener SystemUrlOpener() {
  return [](const QUrl& target) { QDesktopServices::openUrl(target); };
}

Shell SystemShell() {
  return Shell{ExecutableDirectory(), SystemFolderPicker(), SystemSaveFilePicker(), SystemUrlOpener()};
}

// Does nothing when the shell has no URL opener.
void ShellOpen(const Shell& shell, const platform::Text& address) {
  if (shell.openUrl) shell.openUrl(QUrl(ToQt(address)));
}

} // namespace app
