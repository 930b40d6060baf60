// Entry points of the Qt view: the application and driver it installs, panel screenshots, test look-ups.
#include "qt_view.h"

#include <QApplication>
#include <QImageWriter>
#include <QPixmap>
#include <QStyleFactory>
#include <memory>
#include <string>
#include <vector>

#include "qt_driver.h"
#include "qt_stop_signals.h"

namespace {

using ui::qtview::QtDriver;

// The application is created once and lives as long as the process. Qt cannot be taken down
// once main has returned: windows and the application need Qt's own statics, some of which are
// gone by then. The programs discard their panels before the loop ends, so nothing is left to
// clean up, and whatever is left the process end reclaims.
struct ViewState {
  int argc = 0;
  std::vector<std::string> args;
  std::vector<char*> argv;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QtDriver> driver;
  ~ViewState() {
    if (driver && ui::CurrentDriver() == driver.get()) ui::SetDriver(nullptr);
    (void)driver.release();
    (void)app.release();
  }
};

ViewState& State() {
  // The run-time's tables must outlive the view, which uninstalls its driver from them at exit.
  // Statics die in the reverse order of their construction, so the run-time's come first.
  (void)ui::CurrentDriver();
  static ViewState state;
  return state;
}

QtDriver* View() { return State().driver.get(); }

}  // namespace

int InitUserInterface(int argc, char** argv) {
  ViewState& state = State();
  if (!QCoreApplication::instance()) {
    // QApplication keeps references to argc and argv for its whole life.
    for (int i = 0; i < argc && argv && argv[i]; ++i) state.args.emplace_back(argv[i]);
    if (state.args.empty()) state.args.emplace_back("kt9m");
    for (std::string& arg : state.args) state.argv.push_back(arg.data());
    state.argv.push_back(nullptr);
    state.argc = static_cast<int>(state.args.size());
    state.app = std::make_unique<QApplication>(state.argc, state.argv.data());
    // One look on every desktop, honouring the colours the panels give their controls.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    return UIE_NO_DRIVER;  // a console application cannot show widgets
  }
  // Windows go only when the program discards their panels or quits the loop.
  QApplication::setQuitOnLastWindowClosed(false);
  // Menus, ring lists and message boxes are windows of their own that inherit no font from the
  // panel: the application font gives them the Chinese glyphs too.
  QApplication::setFont(ui::qtview::PanelFont());
  if (!state.driver) state.driver = std::make_unique<QtDriver>();
  ui::SetDriver(state.driver.get());
  // Ended by the session (logout), by kill or by Ctrl-C, the programs still close their ports.
  ui::qtview::WatchStopSignals();
  // Panels loaded before the view existed get their windows now.
  for (int handle : ui::PanelHandles()) {
    if (!state.driver->view(handle)) state.driver->panelLoaded(handle);
  }
  return UIE_OK;
}

int SavePanelImage(int panel, const char* pngPath) {
  QtDriver* driver = View();
  if (!driver) return UIE_NO_DRIVER;
  if (!pngPath || !*pngPath) return UIE_BAD_VALUE;
  ui::qtview::PanelView* view = driver->view(panel);
  if (!view) return UIE_BAD_PANEL;
  QWidget* target = view->window ? static_cast<QWidget*>(view->window.get()) : view->canvas.data();
  if (!target) return UIE_BAD_PANEL;
  // A panel not on screen yet is laid out by showing it for the moment of the picture.
  const bool shownHere = view->window && !view->window->isVisible();
  if (shownHere) view->window->show();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QPixmap image = target->grab();
  if (shownHere) view->window->hide();
  QImageWriter writer(QString::fromLocal8Bit(pngPath), "png");
  if (!writer.write(image.toImage())) {
    qWarning("SavePanelImage: cannot write %s: %s", pngPath, qPrintable(writer.errorString()));
    return UIE_FILE;
  }
  return UIE_OK;
}

namespace ui::qtview {

QWidget* PanelWidget(int panel) {
  PanelView* view = View() ? View()->view(panel) : nullptr;
  if (!view) return nullptr;
  return view->window ? static_cast<QWidget*>(view->window.get()) : view->canvas.data();
}

QWidget* ControlWidget(int panel, int control) {
  ControlView* view = View() ? View()->controlView(panel, control) : nullptr;
  return view ? view->body.data() : nullptr;
}

QLabel* CaptionWidget(int panel, int control) {
  ControlView* view = View() ? View()->controlView(panel, control) : nullptr;
  return view ? view->caption.data() : nullptr;
}

QMenuBar* MenuBarWidget(int panel) {
  PanelView* view = View() ? View()->view(panel) : nullptr;
  return view ? view->menuBar.data() : nullptr;
}

}  // namespace ui::qtview
