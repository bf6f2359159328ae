#include "app/text_fit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariant>

#include <algorithm>

namespace app {
namespace {

constexpr char LayoutWidth[] = "orlioLayoutWidth";
constexpr char LayoutFont[] = "orlioLayoutFont";
constexpr char Description[] = "orlioDescription";
// Below this a Chinese text stops being readable.
constexpr int SmallestPixels = 9;
// What a push button's and a group box's frame take beside the text.
constexpr int ButtonFrame = 8;
constexpr int GroupBoxFrame = 16;

// The width the text needs in the control's current font; 0 when the control
// has no text of its own to fit (a word-wrapped label fits by height).
int NeededWidth(const QWidget* control) {
  const QFontMetrics metrics(control->font());
  if (const auto* label = qobject_cast<const QLabel*>(control)) {
    if (label->wordWrap() || label->text().isEmpty()) return 0;
    const QMargins margins = label->contentsMargins();
    return metrics.horizontalAdvance(label->text()) + margins.left() + margins.right() + 2 * label->margin();
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
    if (box->text().isEmpty()) return 0;
    QStyleOptionButton option;
    option.initFrom(box);
    const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
                          box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
    return indicator + metrics.horizontalAdvance(box->text());
  }
  if (const auto* button = qobject_cast<const QPushButton*>(control)) {
    return button->text().isEmpty() ? 0 : metrics.horizontalAdvance(button->text()) + ButtonFrame;
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
    return group->title().isEmpty() ? 0 : metrics.horizontalAdvance(group->title()) + GroupBoxFrame;
  }
  return 0;
}

// How wide the control may grow without covering a neighbour on its line or
// leaving its parent. Hidden neighbours count: they may be shown later.
int WidestWithoutOverlap(const QWidget* control, int layoutWidth) {
  const QWidget* parent = control->parentWidget();
  if (!parent) return layoutWidth;
  const QRect mine(control->x(), control->y(), layoutWidth, control->height());
  int limit = parent->width();
  for (const QObject* child : parent->children()) {
    const auto* other = qobject_cast<const QWidget*>(child);
    if (!other || other == control || other->isWindow()) continue;
    const QRect theirs = other->geometry();
    const bool sameLine = theirs.top() <= mine.bottom() && theirs.bottom() >= mine.top();
    // A neighbour that starts left of this control lies behind it or around it.
    if (sameLine && theirs.left() > mine.left()) limit = std::min(limit, theirs.left());
  }
  return std::max(layoutWidth, limit - mine.left());
}

} // namespace

void RememberLayout(QWidget* control) {
  control->setProperty(LayoutWidth, control->width());
  control->setProperty(LayoutFont, control->font());
}

void FitText(QWidget* control) {
  if (!control || !control->property(LayoutWidth).isValid()) return;
  const int layoutWidth = control->property(LayoutWidth).toInt();
  const QFont layoutFont = control->property(LayoutFont).value<QFont>();
  if (control->font() != layoutFont) control->setFont(layoutFont);
  int needed = NeededWidth(control);
  const int width = std::clamp(needed, layoutWidth, WidestWithoutOverlap(control, layoutWidth));
  if (control->width() != width) control->resize(width, control->height());
  if (needed <= width) return;
  QFont smaller = layoutFont;
  int pixels = QFontInfo(layoutFont).pixelSize();
  while (needed > width && pixels > SmallestPixels) {
    smaller.setPixelSize(--pixels);
    control->setFont(smaller);
    needed = NeededWidth(control);
  }
}

void DescribeText(QWidget* control, const QString& description) {
  control->setProperty(Description, description);
  control->setToolTip(description);
  NameAfterText(control);
}

void NameAfterText(QWidget* control) {
  const QVariant description = control ? control->property(Description) : QVariant();
  if (!description.isValid()) return;
  const auto* label = qobject_cast<const QLabel*>(control);
  const QString text = label ? label->text() : QString();
  control->setAccessibleName(text.isEmpty() ? description.toString()
                                            : description.toString() + QStringLiteral("：") + text);
}

} // namespace app
