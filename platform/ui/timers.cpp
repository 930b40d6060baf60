// Timer controls: running a due tick and scheduling the next one after it, never piling ticks up.
#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

#include "runtime.h"

namespace ui {
namespace {

// A tick in progress has no due time, so a nested pass (a callback that lets the view paint)
// cannot start it a second time.
constexpr double kTicking = std::numeric_limits<double>::infinity();

Control* enabledTimer(int panel, int control)
{
  Panel* p = FindPanel(panel);
  Control* c = p != nullptr ? p->find(control) : nullptr;
  return (c != nullptr && c->kind == CTRL_TIMER && c->enabled) ? c : nullptr;
}

struct Due {
  double at;
  int panel;
  int control;
};

std::vector<Due> dueTimers(double until)
{
  std::vector<Due> due;
  for (const auto& [handle, panel] : detail::rt().panels) {
    for (const auto& c : panel->controls) {
      if (c.kind == CTRL_TIMER && c.enabled && c.nextDue != kTicking && c.nextDue <= until) {
        due.push_back({c.nextDue, handle, c.id});
      }
    }
  }
  std::sort(due.begin(), due.end(),
            [](const Due& a, const Due& b) { return std::tie(a.at, a.panel, a.control) < std::tie(b.at, b.panel, b.control); });
  return due;
}

}  // namespace

void DispatchTimerTick(int panel, int control)
{
  Control* timer = enabledTimer(panel, control);
  if (timer == nullptr || timer->nextDue == kTicking) return;
  if (ModalOpen()) {
    // Held back, not lost: it stays due and the driver hears of it when the popup closes.
    detail::rt().deferredTicks.insert({panel, control});
    return;
  }
  detail::rt().deferredTicks.erase({panel, control});
  timer->nextDue = kTicking;
  detail::callCtrl(panel, control, EVENT_TIMER_TICK, 0, 0);
  // Looked up again: the tick may have discarded the panel. The next tick is one interval after
  // this one returned, however long it took, so a slow tick never leaves a backlog.
  timer = enabledTimer(panel, control);
  if (timer != nullptr) {
    detail::scheduleTimer(*timer);
    detail::notifyChanged(panel, control, Change::Timer);
  } else if (Panel* p = FindPanel(panel); p != nullptr) {
    if (Control* c = p->find(control); c != nullptr && c->nextDue == kTicking) c->nextDue = 0.0;
  }
}

std::optional<double> NextTimerDue()
{
  std::optional<double> next;
  for (const auto& [handle, panel] : detail::rt().panels) {
    for (const auto& c : panel->controls) {
      if (c.kind != CTRL_TIMER || !c.enabled || c.nextDue == kTicking) continue;
      if (!next || c.nextDue < *next) next = c.nextDue;
    }
  }
  return next;
}

int DispatchDueTimers()
{
  if (ModalOpen()) return 0;
  int ticks = 0;
  // Each timer ticks at most once a pass, earliest first; one that a tick disabled is skipped.
  for (const Due& due : dueTimers(detail::clockNow())) {
    if (ModalOpen()) break;
    Control* timer = enabledTimer(due.panel, due.control);
    if (timer == nullptr || timer->nextDue != due.at) continue;
    DispatchTimerTick(due.panel, due.control);
    ++ticks;
  }
  return ticks;
}

}  // namespace ui
