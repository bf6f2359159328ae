#pragma once

#include "app/model/window.h"
#include "app/shell.h"

namespace app {

// Click of "选择存放位置": the picker opens on the folder in the save location
// box (the default save folder when the box is empty); the chosen folder goes
// into the box as the file system names it, and a cancelled picker leaves
// the box as it was.
void ChooseSaveLocation(model::Window& window, const Shell& shell);

// Click of "打开目录": opens the save location, or the default save folder
// (where an empty box saves) when the box is empty, in the file manager.
void OpenSaveLocation(model::Window& window, const Shell& shell);

// Stores the start folder as the Picker start folder, asks the user for a
// folder and returns it trimmed, with the system's separators; empty on
// cancel.
QString BrowseForFolder(model::AppState& state, const Shell& shell, const platform::Text& title,
                        const QString& startFolder);

} // namespace app
