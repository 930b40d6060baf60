// Widget classes of the Qt view that Qt does not have as such: the panel window, the lamp, helpers.
#pragma once

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QCloseEvent;
class QEvent;
class QPaintEvent;

namespace ui::qtview {

// A top-level panel. The close box is reported, never acted on: the program decides whether the
// window goes (DiscardPanel) or the loop ends (QuitUserInterface).
class PanelWindow : public QMainWindow {
 public:
  explicit PanelWindow(int panel);
  int panel() const { return panel_; }
  std::function<void()> onCloseBox;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  int panel_;
};

// A round lamp: the on colour lit when on, a dark shade of it when off.
class LedWidget : public QWidget {
 public:
  explicit LedWidget(QWidget* parent);
  void setLamp(bool on, QColor onColor);
  bool isOn() const { return on_; }
  QColor onColor() const { return onColor_; }
  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_ = false;
  QColor onColor_{0x00, 0xC0, 0x00};
};

// The coloured band around a framed control (ring, list box, numeric, string). It sits behind the
// control and reaches FrameWidth pixels beyond it on every side, so the control keeps its size.
class FrameBand : public QWidget {
 public:
  static constexpr int FrameWidth = 3;
  explicit FrameBand(QWidget* parent);
  void setColor(QColor color);
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

// Event filter driven by a function, for the few events the view watches on Qt's own widgets.
class EventHook : public QObject {
 public:
  using Handler = std::function<bool(QObject*, QEvent*)>;
  EventHook(QObject* parent, Handler handler) : QObject(parent), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

 private:
  Handler handler_;
};

// Text of the run-time (UTF-8) as Qt text.
QString FromUtf8(const std::string& text);
// Buttons, tabs and menus treat '&' as a mnemonic marker; captions such as "Channels & Alarm"
// must show it as written.
QString WithoutMnemonics(const std::string& text);
QColor FromRgb(int rgb);

// The font of every panel: a family with Chinese glyphs wherever the machine has one, so captions
// in either language show characters, never boxes. A panel's character set only has to guarantee
// those glyphs; as this family also covers Latin text, both character sets get it and a language
// switch moves no caption. `pixelSize` 0 gives the view's default size.
QFont PanelFont(int pixelSize = 0);
// Pixel size of a font size given in points by a panel file (0 stays 0: the default).
int PixelsFromPoints(int points);
constexpr int DefaultFontPixels = 12;

}  // namespace ui::qtview
