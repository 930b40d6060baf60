// The headless driver: a clock the test moves, user actions as calls, popups recorded.
#include "headless.h"

#include <algorithm>

#include "runtime.h"
#include "stop_signals.h"

namespace ui {

HeadlessDriver::HeadlessDriver()
{
  SetDriver(this);
}

HeadlessDriver::~HeadlessDriver()
{
  if (CurrentDriver() == this) SetDriver(nullptr);
}

void HeadlessDriver::advance(double seconds)
{
  const double target = clock_ + std::max(0.0, seconds);
  // Under a popup nothing ticks, so a popup handler that advances only moves the clock.
  while (!ModalOpen()) {
    auto due = NextTimerDue();
    if (!due || *due > target) break;
    clock_ = std::max(clock_, *due);
    DispatchDueTimers();
  }
  clock_ = std::max(clock_, target);
}

void HeadlessDriver::spend(double seconds)
{
  clock_ += std::max(0.0, seconds);
}

int HeadlessDriver::press(int panel, int control)
{
  return UserPress(panel, control);
}

int HeadlessDriver::typeNumber(int panel, int control, double typed)
{
  return detail::userNumeric(panel, control, typed);
}

int HeadlessDriver::typeText(int panel, int control, const std::string& typed)
{
  return detail::userText(panel, control, typed);
}

int HeadlessDriver::selectIndex(int panel, int control, int index)
{
  return detail::userIndex(panel, control, index);
}

int HeadlessDriver::selectCell(int panel, int control, int row, int column)
{
  return detail::userTableCell(panel, control, row, column, false);
}

int HeadlessDriver::openCell(int panel, int control, int row, int column)
{
  return detail::userTableCell(panel, control, row, column, true);
}

int HeadlessDriver::setState(int panel, int control, int state)
{
  return detail::userState(panel, control, state);
}

int HeadlessDriver::clickUp(int panel, int control)
{
  return DispatchControlEvent(panel, control, EVENT_LEFT_CLICK_UP);
}

int HeadlessDriver::pressKey(int panel, int keyCode)
{
  return UserKey(panel, keyCode);
}

void HeadlessDriver::pickMenu(int menuBar, int itemId)
{
  DispatchMenuPick(menuBar, itemId);
}

void HeadlessDriver::selectTab(int panel, int tabControl, int page)
{
  detail::userTab(panel, tabControl, page);
}

int HeadlessDriver::close(int panel)
{
  return DispatchPanelEvent(panel, EVENT_CLOSE);
}

int HeadlessDriver::run()
{
  quitRequested_ = false;
  // Steps may queue further steps; each is moved out before it runs for that reason.
  std::size_t next = 0;
  while (next < steps_.size() && !quitRequested_) {
    Step step = std::move(steps_[next++]);
    step(*this);
    // Between steps is where the view's loop would see a stop signal that came meanwhile.
    TakeStopSignal();
  }
  // Steps left after a quit belonged to this run; a later run starts from its own script.
  steps_.clear();
  return quitRequested_ ? quitCode_ : -1;
}

void HeadlessDriver::quit(int code)
{
  quitRequested_ = true;
  quitCode_ = code;
}

int HeadlessDriver::confirm(const std::string& title, const std::string& message)
{
  popups_.push_back({title, message, true});
  const Popup shown = popups_.back();
  if (auto handler = popupHandler_; handler) handler(shown);
  return answer_ ? 1 : 0;
}

int HeadlessDriver::confirmYesDefault(const std::string& title, const std::string& message)
{
  popups_.push_back({title, message, true, true});
  const Popup shown = popups_.back();
  if (auto handler = popupHandler_; handler) handler(shown);
  return answer_ ? 1 : 0;
}

void HeadlessDriver::popup(const std::string& title, const std::string& message)
{
  popups_.push_back({title, message, false});
  // Copies: the handler may open another popup (growing the list) or replace itself.
  const Popup shown = popups_.back();
  if (auto handler = popupHandler_; handler) handler(shown);
}

std::vector<std::string> HeadlessDriver::selectFiles(const FileRequest& request)
{
  fileRequests_.push_back(request);
  if (auto handler = fileHandler_; handler) return handler(fileRequests_.back());
  return {};
}

int HeadlessDriver::choosePrinter(PrintRequest& request)
{
  printRequests_.push_back(request);
  printRequests_.back().printer = nullptr;
  if (auto handler = printHandler_; handler) request.pdfFile = handler(printRequests_.back());
  return request.pdfFile.empty() ? 0 : 1;
}

}  // namespace ui
