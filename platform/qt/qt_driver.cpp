// The Qt driver's panels and loop: windows built and discarded with their panels, keys, close box, popups.
#include "qt_driver.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

namespace ui::qtview {

QtDriver::QtDriver() {
  // Function keys and Escape belong to the panel whatever widget has the focus, so they are taken
  // before any widget sees them.
  keyHook_ = std::make_unique<EventHook>(nullptr, [this](QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* window = dynamic_cast<PanelWindow*>(static_cast<QWidget*>(watched)->window());
    if (!window) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    int code = 0;
    if (key->key() == Qt::Key_Escape) {
      code = KEY_ESC;
    } else if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F12) {
      code = KEY_F1 + (key->key() - Qt::Key_F1);
    } else {
      return false;
    }
    return handleKey(*window, code, key->isAutoRepeat());
  });
  qApp->installEventFilter(keyHook_.get());
}

QtDriver::~QtDriver() {
  if (qApp) qApp->removeEventFilter(keyHook_.get());
  // The loop will not run again, so deferred deletion would never happen.
  for (auto& [handle, view] : views_) delete view.window.release();
  views_.clear();
  if (CurrentDriver() == this) SetDriver(nullptr);
}

double QtDriver::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

PanelView* QtDriver::view(int panel) {
  auto it = views_.find(panel);
  return it == views_.end() ? nullptr : &it->second;
}

ControlView* QtDriver::controlView(int panel, int control) {
  PanelView* v = view(panel);
  if (!v) return nullptr;
  auto it = v->controls.find(control);
  return it == v->controls.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------------------------
// Building and discarding
// ---------------------------------------------------------------------------------------------

void QtDriver::panelLoaded(int handle) {
  dropStaleViews();
  const Panel* panel = FindPanel(handle);
  if (!panel) return;
  if (panel->tabControl == 0) {
    // A handle seen before belongs to a panel discarded without notice (a run-time reset).
    if (view(handle)) discard(handle);
    buildTopLevel(*panel);
    return;
  }
  // A tab page announced on its own: attach it to its tab control if the parent window exists
  // and the page is not built yet; otherwise the parent's build takes care of it.
  if (view(handle)) return;
  ControlView* tab = controlView(panel->parent, panel->tabControl);
  auto* tabs = tab ? dynamic_cast<QTabWidget*>(tab->body.data()) : nullptr;
  if (tabs && panel->pageIndex >= 0 && panel->pageIndex < tabs->count())
    buildPage(*panel, tabs->widget(panel->pageIndex));
}

void QtDriver::buildTopLevel(const Panel& panel) {
  PanelView& v = views_[panel.handle];
  v.handle = panel.handle;
  v.window.reset(new PanelWindow(panel.handle));
  PanelWindow& window = *v.window;
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  window.onCloseBox = [this, handle = panel.handle] { closeBox(handle); };
  window.setFont(PanelFont());

  // The canvas keeps the panel's size and positions; a window smaller than the panel (a laptop
  // screen) scrolls it instead of cutting controls off.
  auto* scroll = new QScrollArea(&window);
  scroll->setObjectName(QStringLiteral("panelScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* canvas = new QWidget;
  canvas->setObjectName(QStringLiteral("panelCanvas"));
  scroll->setWidget(canvas);
  v.canvas = canvas;
  // Docked texts (status lines) sit below the scrolled area, so a small window never hides them.
  const bool anyDocked =
      std::any_of(panel.controls.begin(), panel.controls.end(), [](const Control& c) { return c.docked; });
  if (anyDocked) {
    auto* central = new QWidget(&window);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll, 1);
    auto* dock = new QWidget(central);
    dock->setObjectName(QStringLiteral("panelDock"));
    auto* lines = new QVBoxLayout(dock);
    lines->setContentsMargins(0, 2, 0, 4);
    lines->setSpacing(2);
    column->addWidget(dock, 0);
    v.dock = dock;
    window.setCentralWidget(central);
  } else {
    window.setCentralWidget(scroll);
  }
  if (panel.menuBar > 0) {
    v.menuBar = window.menuBar();
    if (const MenuBar* bar = FindMenuBar(panel.menuBar)) syncMenuBar(v, *bar);
  }
  buildControls(v, panel);

  QSize size(panel.geometry.width, panel.geometry.height);
  if (size.width() <= 0 || size.height() <= 0) {
    const QRect content = canvas->childrenRect();
    if (size.width() <= 0) size.setWidth(std::max(content.right() + 12, 200));
    if (size.height() <= 0) size.setHeight(std::max(content.bottom() + 12, 100));
  }
  canvas->setMinimumSize(size);
  // Opens at the panel's size; only a smaller window shows scroll bars.
  const int menuHeight = v.menuBar ? v.menuBar->sizeHint().height() : 0;
  // Room for every docked text, a hidden one too: a banner that shows later must not push the
  // panel into scroll bars.
  int dockHeight = 0;
  if (v.dock) {
    int lines = 0;
    for (const Control& c : panel.controls) {
      if (!c.docked) continue;
      dockHeight += c.geometry.height + (lines++ > 0 ? v.dock->layout()->spacing() : 0);
    }
    const QMargins margins = v.dock->layout()->contentsMargins();
    dockHeight += margins.top() + margins.bottom();
  }
  window.resize(size.width(), size.height() + menuHeight + dockHeight);
  if (panel.geometry.left > 0 || panel.geometry.top > 0) window.move(panel.geometry.left, panel.geometry.top);
  syncPanel(v, panel);
}

void QtDriver::buildPage(const Panel& page, QWidget* canvas) {
  if (PanelView* stale = view(page.handle)) discard(stale->handle);
  PanelView& v = views_[page.handle];
  v.handle = page.handle;
  v.parent = page.parent;
  v.canvas = canvas;
  buildControls(v, page);
}

void QtDriver::buildControls(PanelView& v, const Panel& panel) {
  for (const Control& control : panel.controls) createControl(v, control);
  // Docked texts stack in the bottom strip in the order of their "top".
  if (v.dock) {
    std::vector<const Control*> docked;
    for (const Control& control : panel.controls) {
      if (control.docked) docked.push_back(&control);
    }
    std::stable_sort(docked.begin(), docked.end(),
                     [](const Control* a, const Control* b) { return a->geometry.top < b->geometry.top; });
    for (const Control* control : docked) {
      if (ControlView* cv = controlView(v.handle, control->id); cv && cv->body) v.dock->layout()->addWidget(cv->body);
    }
  }
  // Group frames are decoration drawn around other controls: keep them underneath.
  for (auto& [id, control] : v.controls) {
    if (control.kind == CTRL_DECORATION && control.body) control.body->lower();
  }
  for (auto& [id, control] : v.controls) {
    if (const Control* model = panel.find(id)) syncControl(control, *model);
  }
}

void QtDriver::syncPanel(PanelView& v, const Panel& panel) {
  if (!v.window) return;  // tab pages show through their tab control
  PanelWindow& window = *v.window;
  window.setWindowTitle(FromUtf8(panel.title));
  Qt::WindowFlags flags =
      Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (panel.canMinimize) flags |= Qt::WindowMinimizeButtonHint;
  // The panel scrolls inside its window, so every window can be made smaller or maximised.
  flags |= Qt::WindowMaximizeButtonHint;
  if (window.windowFlags() != flags) window.setWindowFlags(flags);  // this hides the window
  if (panel.displayed && !window.isVisible()) window.show();
  if (!panel.displayed && window.isVisible()) window.hide();
}

void QtDriver::discard(int handle) {
  // Tab pages go with their parent; collect the whole family first.
  std::vector<int> family{handle};
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const auto& [h, v] : views_) {
      if (v.parent == family[i]) family.push_back(h);
    }
  }
  for (int h : family) {
    auto it = views_.find(h);
    if (it == views_.end()) continue;
    for (auto& [id, control] : it->second.controls) {
      if (control.timer) control.timer->stop();
    }
    if (it->second.window) {
      it->second.window->hide();
      // Inside a callback the window may be the sender of the signal being handled: it goes
      // once the loop is back. Otherwise (start-up code, a test) it goes now.
      if (callbackDepth_ == 0 && popupDepth_ == 0) delete it->second.window.release();
    }
    views_.erase(it);
  }
}

void QtDriver::dropStaleViews() {
  std::vector<int> gone;
  for (const auto& [h, v] : views_) {
    if (v.window && !FindPanel(h)) gone.push_back(h);
  }
  for (int h : gone) discard(h);
}

// ---------------------------------------------------------------------------------------------
// Model changes
// ---------------------------------------------------------------------------------------------

void QtDriver::changed(int handle, int control, Change what) {
  if (what == Change::Discarded) {
    discard(handle);
    return;
  }
  PanelView* v = view(handle);
  const Panel* panel = FindPanel(handle);
  if (!v || !panel) return;
  if (what == Change::Panel) {
    syncPanel(*v, *panel);
    return;
  }
  if (what == Change::Raised) {
    syncPanel(*v, *panel);
    // A window asked for again (a second result) must not stay behind the one the user works in.
    if (v->window && v->window->isVisible()) {
      if (v->window->isMinimized()) v->window->showNormal();
      v->window->raise();
      v->window->activateWindow();
    }
    return;
  }
  ControlView* cv = controlView(handle, control);
  const Control* model = panel->find(control);
  if (!cv || !model) return;
  if (cv->kind == CTRL_TABLE && callbackDepth_ > 0 && what != Change::Attribute) {
    staleTables_.insert({handle, control});
    return;
  }
  syncControl(*cv, *model);
  // A progress indicator or status text set inside a long callback must show before the
  // callback returns to the loop; a repaint draws it now without handling any other event.
  if (callbackDepth_ > 0 && (what == Change::Value || what == Change::Attribute)) repaintNow(*cv);
}

void QtDriver::menuChanged(int menuBar) {
  const MenuBar* bar = FindMenuBar(menuBar);
  if (!bar) return;
  if (PanelView* v = view(bar->panel)) syncMenuBar(*v, *bar);
}

void QtDriver::resync(int panel, int control) {
  const Panel* model = FindPanel(panel);
  ControlView* cv = controlView(panel, control);
  if (!model || !cv) return;
  if (const Control* c = model->find(control)) syncControl(*cv, *c);
}

void QtDriver::syncStaleTables() {
  const auto stale = std::exchange(staleTables_, {});
  for (const auto& [panel, control] : stale) resync(panel, control);
}

void QtDriver::repaintNow(const ControlView& control) {
  if (control.band && control.band->isVisible()) control.band->repaint();
  if (control.body && control.body->isVisible()) control.body->repaint();
  if (control.caption && control.caption->isVisible()) control.caption->repaint();
}

void QtDriver::processDrawEvents() {
  for (auto& [h, v] : views_) {
    if (!v.window || !v.window->isVisible()) continue;
    v.window->repaint();
    // The canvas sits in a scroll area's viewport, which a window repaint does not always reach.
    if (v.canvas) v.canvas->repaint();
  }
}

// ---------------------------------------------------------------------------------------------
// Keys and the close box
// ---------------------------------------------------------------------------------------------

bool QtDriver::handleKey(PanelWindow& window, int keyCode, bool autoRepeat) {
  // A held key must not fire its command again and again (F4 would queue read after read).
  if (autoRepeat) return true;
  const int handle = window.panel();
  deliver(handle, 0, [&] { return UserKey(handle, keyCode); });
  return true;
}

void QtDriver::closeBox(int handle) {
  deliver(handle, 0, [&] { return DispatchPanelEvent(handle, EVENT_CLOSE, 0, 0); });
}

// ---------------------------------------------------------------------------------------------
// Loop and popups
// ---------------------------------------------------------------------------------------------

int QtDriver::run() {
  if (!qApp) return UIE_NO_DRIVER;
  // A callback run before the loop (during start-up) may already have asked to quit.
  if (quitPending_) {
    quitPending_ = false;
    return quitCode_;
  }
  QEventLoop loop;
  QEventLoop* outer = loop_;
  loop_ = &loop;
  const int code = loop.exec();
  loop_ = outer;
  quitPending_ = false;
  // Windows of panels discarded by the last callbacks are still waiting for deletion; a loop
  // run from inside a callback leaves them to the outer one.
  if (callbackDepth_ == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return code;
}

void QtDriver::quit(int code) {
  quitCode_ = code;
  if (loop_) {
    loop_->exit(code);
  } else {
    quitPending_ = true;
  }
}

namespace {

int ShowModal(QMessageBox::StandardButtons buttons, QMessageBox::StandardButton byDefault, const std::string& title,
              const std::string& message, int& popupDepth, QMessageBox::StandardButton onEscape = QMessageBox::NoButton) {
  QWidget* parent = QApplication::activeWindow();
  if (!dynamic_cast<PanelWindow*>(parent)) parent = nullptr;
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(title), FromUtf8(message), buttons, parent);
  box.setDefaultButton(byDefault);
  box.setEscapeButton(onEscape != QMessageBox::NoButton ? onEscape : byDefault);
  box.setTextFormat(Qt::PlainText);
  box.setFont(PanelFont());
  box.setWindowModality(Qt::ApplicationModal);
  ++popupDepth;
  const int answer = box.exec();
  --popupDepth;
  return answer;
}

// What a user does with mouse, keys, wheel or the close box: what a long operation drops.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

void QtDriver::popup(const std::string& title, const std::string& message) {
  if (!qApp) return;
  ShowModal(QMessageBox::Ok, QMessageBox::Ok, title, message, popupDepth_);
  if (popupDepth_ == 0) resumeDeferredTicks();
}

int QtDriver::confirm(const std::string& title, const std::string& message) {
  if (!qApp) return 0;
  // No is the default: Enter or Escape pressed without reading changes nothing.
  const int answer = ShowModal(QMessageBox::Yes | QMessageBox::No, QMessageBox::No, title, message, popupDepth_);
  if (popupDepth_ == 0) resumeDeferredTicks();
  return answer == QMessageBox::Yes ? 1 : 0;
}

int QtDriver::confirmYesDefault(const std::string& title, const std::string& message) {
  if (!qApp) return 0;
  const int answer =
      ShowModal(QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, title, message, popupDepth_, QMessageBox::No);
  if (popupDepth_ == 0) resumeDeferredTicks();
  return answer == QMessageBox::Yes ? 1 : 0;
}

void QtDriver::waitCursor(bool on) {
  if (!qApp) return;
  if (on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return;
  }
  QApplication::restoreOverrideCursor();
  // Clicks and keys given while the operation blocked the loop are queued: handed out now they
  // would start what the user no longer means (a read all hiding the write all's result). They
  // are taken from the queues and dropped; timers that come due meanwhile wait for the loop.
  dropping_ = true;
  EventHook drop(nullptr, [](QObject*, QEvent* event) { return IsUserInput(event->type()); });
  qApp->installEventFilter(&drop);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  qApp->removeEventFilter(&drop);
  dropping_ = false;
  resumeDeferredTicks();
}

}  // namespace ui::qtview
