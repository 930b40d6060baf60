// The stop signals (SIGTERM, SIGINT, SIGHUP) watched by the Qt loop through the run-time's pipe.
#include "qt_stop_signals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include "stop_signals.h"

namespace ui::qtview {

void WatchStopSignals() {
  static QPointer<QSocketNotifier> notifier;
  if (notifier || !qApp) return;
  const int fd = ui::CatchStopSignals();
  if (fd < 0) return;
  notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    if (ui::TakeStopSignal() == 0) return;
    // A popup runs a loop of its own and would wait for an answer nobody gives: each one closes
    // unanswered, so the loop that the signal ended can return.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(window);
      if (dialog != nullptr && dialog->isVisible()) dialog->reject();
    }
  });
}

}  // namespace ui::qtview
