#pragma once

#include <QByteArray>
#include <QString>

namespace app {

inline constexpr int SkinCount = 33;
// Skin n of the skin table (1..33): a style sheet in UTF-8. Any other n has
// no data (a null array).
QByteArray SkinData(int n);

// Applies skin n to the whole application: its style sheet, from the
// program's own resources. Nothing is written or loaded from disk for it, so
// no file planted beside the program or in the user's folders can run code
// in it.
void ApplySkin(int n);

} // namespace app
