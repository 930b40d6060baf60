// The view's own widget classes (panel window, lamp, frame band) and its font and text helpers.
#include "qt_widgets.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPainter>
#include <QRadialGradient>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "ui.h"

namespace ui::qtview {

PanelWindow::PanelWindow(int panel) : panel_(panel) {}

void PanelWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (onCloseBox) onCloseBox();
}

LedWidget::LedWidget(QWidget* parent) : QWidget(parent) {}

void LedWidget::setLamp(bool on, QColor onColor) {
  if (on == on_ && onColor == onColor_) return;
  on_ = on;
  onColor_ = onColor;
  update();
}

void LedWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int diameter = std::max(4, std::min(width(), height()) - 2);
  const QRectF lamp((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);

  QColor base = on_ ? onColor_ : onColor_.darker(320);
  if (!isEnabled()) base = QColor::fromHsv(base.hsvHue(), base.hsvSaturation() / 4, base.value());
  // A highlight towards the upper left gives the lamp its rounded, lit look.
  QRadialGradient glow(lamp.center() - QPointF(diameter / 5.0, diameter / 5.0), diameter / 1.6);
  glow.setColorAt(0.0, on_ ? base.lighter(170) : base.lighter(130));
  glow.setColorAt(1.0, base);
  painter.setBrush(glow);
  painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.2));
  painter.drawEllipse(lamp);
}

FrameBand::FrameBand(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void FrameBand::setColor(QColor color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void FrameBand::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color_);
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString WithoutMnemonics(const std::string& text) {
  return FromUtf8(text).replace(QStringLiteral("&"), QStringLiteral("&&"));
}

QColor FromRgb(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

int PixelsFromPoints(int points) {
  return points <= 0 ? 0 : static_cast<int>(std::lround(points * 96.0 / 72.0));
}

namespace {

// Families in order of preference. The Traditional Chinese cut comes first because Big5 text is
// Traditional Chinese; the others still carry the characters if it is missing.
constexpr const char* PreferredFamilies[] = {
    "Noto Sans CJK TC",   "Noto Sans CJK HK",  "Noto Sans CJK SC", "Noto Sans CJK JP",
    "Source Han Sans TC", "WenQuanYi Zen Hei", "AR PL UMing TW",   "Droid Sans Fallback",
};

QString ChineseFamily() {
  static const QString family = [] {
    const QStringList installed = QFontDatabase::families();
    for (const char* name : PreferredFamilies) {
      if (installed.contains(QString::fromLatin1(name))) return QString::fromLatin1(name);
    }
    for (const QString& name : QFontDatabase::families(QFontDatabase::TraditionalChinese)) {
      if (!QFontDatabase::isPrivateFamily(name)) return name;
    }
    return QString();  // none installed: Qt's own fallback is the best left
  }();
  return family;
}

}  // namespace

QFont PanelFont(int pixelSize) {
  QFont font;
  const QString chinese = ChineseFamily();
  if (!chinese.isEmpty()) font.setFamilies({chinese, font.defaultFamily()});
  font.setPixelSize(pixelSize > 0 ? pixelSize : DefaultFontPixels);
  return font;
}

}  // namespace ui::qtview
