#include "app/shell.h"

#include "app/qt_text.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace app {

QString ExecutableDirectory() {
  QString directory = QCoreApplication::applicationDirPath();
  while (directory.size() > 1 && directory.endsWith(QLatin1Char('/'))) directory.chop(1);
  return directory;
}

QString InstalledProgramDirectory() { return QStringLiteral(ORLIO_INSTALLED_BINDIR); }

bool IsPortableCopy(const QString& programDirectory) {
  const QFileInfo folder(programDirectory);
  if (programDirectory.isEmpty() || !folder.isDir() || !folder.isWritable()) return false;
  const QFileInfo installed(InstalledProgramDirectory());
  return !installed.exists() || folder.canonicalFilePath() != installed.canonicalFilePath();
}

QString DefaultSaveFolder(const QString& programDirectory) {
  if (IsPortableCopy(programDirectory)) return QDir::toNativeSeparators(programDirectory);
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::homePath();
  return QDir::toNativeSeparators(pictures);
}

FolderPicker SystemFolderPicker() {
  return [](const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(nullptr, title, startFolder, QFileDialog::ShowDirsOnly);
  };
}

SaveFilePicker SystemSaveFilePicker() {
  return [](const QString& title, const QString& suggested) {
    return QFileDialog::getSaveFileName(nullptr, title, suggested);
  };
}

UrlOpener SystemUrlOpener() {
  return [](const QUrl& target) { QDesktopServices::openUrl(target); };
}

Shell SystemShell() {
  return Shell{ExecutableDirectory(), SystemFolderPicker(), SystemSaveFilePicker(), SystemUrlOpener()};
}

void ShellOpen(const Shell& shell, const platform::Text& address) {
  if (shell.openUrl) shell.openUrl(QUrl(ToQt(address)));
}

} // namespace app
