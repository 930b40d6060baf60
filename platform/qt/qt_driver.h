// The Qt view as a run-time driver: windows mirroring the panel model, user actions turned into events.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "model.h"
#include "qt_widgets.h"

class QEventLoop;

namespace ui::qtview {

// A window may be the sender of the very signal whose callback discards its panel, so windows go
// through the event loop's deferred deletion rather than being deleted on the spot.
struct DeleteLater {
  void operator()(QObject* object) const {
    if (object) object->deleteLater();
  }
};

struct ControlView {
  int id = 0;
  UIControlKind kind = CTRL_DECORATION;
  QPointer<QWidget> body;       // the widget that shows the value (or the group box, the tab widget)
  QPointer<QLabel> caption;     // the label above inputs and indicators
  QPointer<FrameBand> band;     // the frame colour around rings, list boxes, numerics, strings
  QPointer<QTimer> timer;       // timer controls only
  bool ticking = false;         // its tick callback is running now
  bool tickDeferred = false;    // came due while a modal popup was open
  int intervalMs = 0;           // the rhythm the timer is armed with
  bool clickCommitted = false;  // list box: the current click already committed a new selection
  bool docked = false;          // sits in the window's bottom strip, placed by its layout
};

struct PanelView {
  int handle = 0;
  int parent = 0;                                    // parent panel of a tab page, else 0
  std::unique_ptr<PanelWindow, DeleteLater> window;  // top-level panels only
  QPointer<QWidget> canvas;                          // where the panel's controls sit
  QPointer<QWidget> dock;                            // the strip along the bottom edge (docked texts)
  QPointer<QMenuBar> menuBar;
  std::map<int, QPointer<QMenu>> menus;        // by menu ID
  std::map<int, QChar> mnemonics;              // Alt+letter of each menu, fixed when first seen
  std::map<int, QPointer<QAction>> menuItems;  // by item ID (separators by a key of their own)
  std::map<int, ControlView> controls;
};

class QtDriver final : public Driver {
 public:
  QtDriver();
  ~QtDriver() override;
  QtDriver(const QtDriver&) = delete;
  QtDriver& operator=(const QtDriver&) = delete;

  void panelLoaded(int panel) override;
  void changed(int panel, int control, Change what) override;
  void menuChanged(int menuBar) override;
  int run() override;
  void quit(int code) override;
  void popup(const std::string& title, const std::string& message) override;
  int confirm(const std::string& title, const std::string& message) override;
  int confirmYesDefault(const std::string& title, const std::string& message) override;
  void waitCursor(bool on) override;
  std::vector<std::string> selectFiles(const FileRequest& request) override;  // qt_file_dialogs.cpp
  int choosePrinter(PrintRequest& request) override;  // qt_print_dialog.cpp
  void processDrawEvents() override;
  double now() const override;

  PanelView* view(int panel);
  ControlView* controlView(int panel, int control);

 private:
  // Panels (qt_driver.cpp)
  void buildTopLevel(const Panel& panel);
  void buildPage(const Panel& page, QWidget* canvas);
  void buildControls(PanelView& view, const Panel& panel);
  void syncPanel(PanelView& view, const Panel& panel);
  void discard(int panel);
  void dropStaleViews();
  bool handleKey(PanelWindow& window, int keyCode, bool autoRepeat);
  void closeBox(int panel);
  void repaintNow(const ControlView& control);

  // Controls (qt_controls.cpp)
  void createControl(PanelView& view, const Control& control);
  void syncControl(ControlView& view, const Control& control);
  void syncTabPages(ControlView& view, const Control& control);
  void placeCaption(ControlView& view, const Control& control);
  void connectUserActions(int panel, ControlView& view);

  // Menus (qt_menus.cpp)
  void syncMenuBar(PanelView& view, const MenuBar& bar);

  // Timers (qt_timers.cpp)
  void syncTimer(ControlView& view, const Control& control);
  void timerDue(int panel, int control);
  void resumeDeferredTicks();
 public:
  // Popups (message box, file dialogs) hold timer ticks back while they are open.
  void enterPopup() { ++popupDepth_; }
  void leavePopup() {
    if (--popupDepth_ == 0) resumeDeferredTicks();
  }

 private:

  // Every event the view delivers runs through here: it marks that a callback is running (so
  // changes are painted at once) and brings the control's widget back in line with the model
  // afterwards, whatever the callback did to it.
  template <typename Deliver>
  auto deliver(int panel, int control, Deliver&& delivery) {
    ++callbackDepth_;
    struct Leave {
      QtDriver* driver;
      int panel;
      int control;
      ~Leave() {
        --driver->callbackDepth_;
        driver->resync(panel, control);
        if (driver->callbackDepth_ == 0) driver->syncStaleTables();
      }
    } leave{this, panel, control};
    return delivery();
  }
  void resync(int panel, int control);
  // Tables changed inside a callback are drawn once when it returns: a row of six cells would
  // otherwise redraw the whole table six times.
  void syncStaleTables();
  std::set<std::pair<int, int>> staleTables_;

  std::map<int, PanelView> views_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int callbackDepth_ = 0;
  int popupDepth_ = 0;
  bool dropping_ = false;  // input of a long operation is being drained and dropped
  QEventLoop* loop_ = nullptr;  // the running loop of run(), owned by run()'s stack frame
  bool quitPending_ = false;
  int quitCode_ = 0;
  std::unique_ptr<EventHook> keyHook_;
};

}  // namespace ui::qtview
