#pragma once

#include <QString>

class QWidget;

namespace app {

// Gives a label, button, check box or group box the room its text needs
// under whatever fonts the system has: it widens into free room to its right
// (never over a neighbour or past its parent), and where that is not enough,
// draws the text a pixel or two smaller. Each call starts again from the
// layout's width and font, so a shorter text gets the designed look back.
void FitText(QWidget* control);

// Remembers the control's width and font as the layout gave them.
void RememberLayout(QWidget* control);

// A label whose text alone says little ("66%") is read by a screen reader
// as its description followed by the text; DescribeText sets that up,
// NameAfterText renews it after the text changed.
void DescribeText(QWidget* control, const QString& description);
void NameAfterText(QWidget* control);

} // namespace app
