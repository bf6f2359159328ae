#pragma once

#include "platform/types.h"

#include <QString>
#include <QUrl>

#include <functional>

class QFileDialog;
class QWidget;

namespace app {

// Asks the user for a folder: the picker's title and the folder it opens on;
// the chosen folder, or an empty string on cancel.
using FolderPicker = std::function<QString(const QString& title, const QString& startFolder)>;
// Asks the user where to save a file: the dialog's title and the path it
// suggests; the chosen path, or an empty string on cancel.
using SaveFilePicker = std::function<QString(const QString& title, const QString& suggested)>;
// Hands an address or a local folder to the system.
using UrlOpener = std::function<void(const QUrl& target)>;

// What the shell commands need of the system. Tests put their own picker,
// opener and program directory in place.
struct Shell {
  QString programDirectory;
  FolderPicker pickFolder;
  SaveFilePicker pickSaveFile;
  UrlOpener openUrl;
};

// The folder that holds the program file, without a trailing separator.
QString ExecutableDirectory();
// The folder an installed copy's program lands in (the install prefix's bin).
QString InstalledProgramDirectory();
// A copy that may keep its files beside itself: its folder can be written
// and is not the folder the program is installed into.
bool IsPortableCopy(const QString& programDirectory);
// The folder the save box starts with: a portable copy's own folder, as it
// always was; otherwise the user's Pictures folder (their home folder when
// the system names none).
QString DefaultSaveFolder(const QString& programDirectory);
// The system's folder picker: no owner window, folders only.
// The program's file dialog: Qt's own, in Chinese whatever the locale.
QFileDialog* NewFileDialog(QWidget* parent, const QString& title, const QString& start);
FolderPicker SystemFolderPicker();
// The system's save-file dialog: no owner window, any file name.
SaveFilePicker SystemSaveFilePicker();
// The system's handler for the target: the web browser, the file manager.
UrlOpener SystemUrlOpener();
// The system's services for the program's own directory.
Shell SystemShell();

// Opens an address with the system's default action for it.
void ShellOpen(const Shell& shell, const platform::Text& address);

} // namespace app
