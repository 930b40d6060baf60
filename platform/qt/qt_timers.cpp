// Timer controls of the Qt view: one single-shot QTimer each, re-armed an interval after each tick returns.
#include <algorithm>
#include <cmath>

#include "qt_driver.h"

namespace ui::qtview {
namespace {

int IntervalMs(double seconds) {
  if (!std::isfinite(seconds)) return 1000;
  // A zero interval still yields to the loop between ticks; a day is longer than anyone waits.
  // Clamped before rounding: a huge interval must not overflow the conversion and come out short.
  return static_cast<int>(std::lround(std::clamp(seconds, 0.001, 86'400.0) * 1000.0));
}

}  // namespace

void QtDriver::syncTimer(ControlView& cv, const Control& c) {
  if (!cv.timer || cv.ticking) return;  // a running tick re-arms its timer when it returns
  if (!c.enabled) {
    cv.timer->stop();
    cv.tickDeferred = false;
    return;
  }
  if (cv.tickDeferred) return;  // due already; it ticks as soon as the popup closes
  const int ms = IntervalMs(c.interval);
  // Enabling a running timer leaves its rhythm alone; a new interval starts a new wait.
  if (!cv.timer->isActive() || cv.intervalMs != ms) {
    cv.intervalMs = ms;
    cv.timer->start(ms);
  }
}

void QtDriver::timerDue(int panel, int control) {
  ControlView* cv = controlView(panel, control);
  const Panel* model = FindPanel(panel);
  const Control* c = model ? model->find(control) : nullptr;
  if (!cv || !c || !c->enabled) return;
  if (popupDepth_ > 0 || ModalOpen() || dropping_) {
    cv->tickDeferred = true;
    return;
  }
  cv->ticking = true;
  deliver(panel, control, [&] { DispatchTimerTick(panel, control); });
  // The tick may have discarded its own panel.
  if (ControlView* after = controlView(panel, control)) {
    after->ticking = false;
    resync(panel, control);
  }
}

void QtDriver::resumeDeferredTicks() {
  for (auto& [handle, v] : views_) {
    for (auto& [id, cv] : v.controls) {
      if (!cv.tickDeferred || !cv.timer) continue;
      cv.tickDeferred = false;
      cv.timer->start(0);  // keeps intervalMs: the rhythm resumes after this overdue tick
    }
  }
}

}  // namespace ui::qtview
