#include "app/skin.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QRegularExpression>

#include <array>
#include <cstddef>

// Outside any namespace, as the resource initialiser is declared there.
static void InitialiseAppResources() { Q_INIT_RESOURCE(app); }

namespace app {

namespace {

constexpr int BaseSkin = 13;

void InitialiseResources() {
  // The resources live in a static library; nothing else pulls them in.
  static const bool done = [] {
    InitialiseAppResources();
    return true;
  }();
  (void)done;
}

QByteArray BaseSkinSheet() {
  InitialiseResources();
  QFile file(QStringLiteral(":/skins/base.qss"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// The other skins turn every colour of the base skin round the colour wheel
// by their distance from it; greys stay grey.
QByteArray ShiftHues(const QByteArray& sheet, int degrees) {
  QString text = QString::fromUtf8(sheet);
  static const QRegularExpression colour(QStringLiteral("#[0-9a-fA-F]{6}\\b"));
  QString shifted;
  qsizetype last = 0;
  for (auto it = colour.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    shifted += QStringView(text).mid(last, match.capturedStart() - last);
    QColor value = QColor::fromString(match.captured());
    const QColor hsv = value.toHsv();
    if (hsv.hsvHue() >= 0) value = QColor::fromHsv((hsv.hsvHue() + degrees) % 360, hsv.hsvSaturation(), hsv.value());
    shifted += value.name();
    last = match.capturedEnd();
  }
  shifted += QStringView(text).mid(last);
  return shifted.toUtf8();
}

} // namespace

QByteArray SkinData(int n) {
  if (n < 1 || n > SkinCount) return {};
  static const std::array<QByteArray, SkinCount> table = [] {
    std::array<QByteArray, SkinCount> skins;
    const QByteArray base = BaseSkinSheet();
    for (int i = 1; i <= SkinCount; ++i) {
      const int degrees = ((i - BaseSkin) * 360 / SkinCount + 360) % 360;
      skins[static_cast<std::size_t>(i - 1)] = i == BaseSkin ? base : ShiftHues(base, degrees);
    }
    return skins;
  }();
  return table[static_cast<std::size_t>(n - 1)];
}

void ApplySkin(int n) {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  const QByteArray sheet = SkinData(n);
  if (application && !sheet.isEmpty()) application->setStyleSheet(QString::fromUtf8(sheet));
}

} // namespace app
