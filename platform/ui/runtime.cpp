// The run-time's tables of panels and menu bars, the last error, the driver and shared helpers.
#include "runtime.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "stop_signals.h"

namespace ui {

namespace detail {

namespace {

// fileName is matched against panel files when they are read, and displayName appears in error
// messages.
struct KindNames {
  UIControlKind kind;
  std::string_view fileName;
  std::string_view displayName;
};

constexpr std::array<KindNames, 15> kKinds{{
    {CTRL_NUMERIC, "numeric", "numeric"},
    {CTRL_STRING, "string", "string"},
    {CTRL_TEXT_MSG, "text", "text message"},
    {CTRL_LED, "led", "LED"},
    {CTRL_TOGGLE, "toggle", "toggle button"},
    {CTRL_BINARY_SWITCH, "switch", "binary switch"},
    {CTRL_COMMAND_BUTTON, "button", "command button"},
    {CTRL_RING, "ring", "ring"},
    {CTRL_LIST_BOX, "listbox", "list box"},
    {CTRL_TAB, "tab", "tab control"},
    {CTRL_TIMER, "timer", "timer"},
    {CTRL_TABLE, "table", "table"},
    {CTRL_DECORATION, "frame", "frame"},
    {CTRL_STRIP_CHART, "stripchart", "strip chart"},
    {CTRL_PROGRESS, "progress", "progress bar"},
}};

}  // namespace

Runtime& rt()
{
  // The single run-time is created on first use. All helpers here reach the shared state through
  // it.
  static Runtime runtime;
  return runtime;
}

int fail(int status, std::string reason)
{
  // The reason overwrites any earlier error. A successful call does not clear it, and the status
  // comes back unchanged so callers can write return fail(...).
  rt().lastError = std::move(reason);
  return status;
}

double clockNow()
{
  // Without a driver, the clock reads 0.
  return rt().driver != nullptr ? rt().driver->now() : 0.0;
}

std::string_view kindName(UIControlKind kind)
{
  for (const auto& entry : kKinds) {
    if (entry.kind == kind) return entry.displayName;
  }
  // Kinds missing from kKinds are named simply "control".
  return "control";
}

std::optional<UIControlKind> kindFromFileName(std::string_view name)
{
  for (const auto& entry : kKinds) {
    // The match is exact, and a name missing from the table gives nullopt.
    if (entry.fileName == name) return entry.kind;
  }
  return std::nullopt;
}

std::string describe(const Panel& panel, const Control& control)
{
  return "control " + std::to_string(control.id) + " (" + std::string(kindName(control.kind)) + ") of panel " +
         std::to_string(panel.handle);
}

PanelRef findPanel(std::string_view call, int handle)
{
  auto it = rt().panels.find(handle);
  if (it == rt().panels.end()) {
    return {nullptr, fail(UIE_BAD_PANEL, std::string(call) + ": no panel with handle " + std::to_string(handle))};
  }
  return {it->second.get(), UIE_OK};
}

CtrlRef findControl(std::string_view call, int panel, int control)
{
  PanelRef p = findPanel(call, panel);
  if (p.status != UIE_OK) return {nullptr, nullptr, p.status};
  Control* c = p.panel->find(control);
  if (c == nullptr) {
    return {p.panel, nullptr,
            fail(UIE_BAD_CONTROL, std::string(call) + ": panel " + std::to_string(panel) + " has no control " +
                                      std::to_string(control))};
  }
  return {p.panel, c, UIE_OK};
}

CtrlRef findControlOfKind(std::string_view call, int panel, int control, std::initializer_list<UIControlKind> kinds,
                          int status, std::string_view refusal)
{
  CtrlRef r = findControl(call, panel, control);
  // A failed lookup and a control of an accepted kind both pass through unchanged. On a refusal,
  // the panel is kept, the control comes back null and the refusal text is appended to the
  // description, for example "... is not a tab control".
  if (r.status != UIE_OK || std::find(kinds.begin(), kinds.end(), r.control->kind) != kinds.end()) return r;
  return {r.panel, nullptr,
          fail(status, std::string(call) + ": " + describe(*r.panel, *r.control) + " " + std::string(refusal))};
}

void notifyChanged(int panel, int control, Change what)
{
  // Without a driver, changes go unreported and the model still holds them.
  if (rt().driver != nullptr) rt().driver->changed(panel, control, what);
}

void notifyMenu(int menuBar)
{
  if (rt().driver != nullptr) rt().driver->menuChanged(menuBar);
}

void scheduleTimer(Control& timer)
{
  // For example, an interval of 0.5 read at clock 10 makes the timer due at 10.5.
  timer.nextDue = clockNow() + timer.interval;
}

void erasePanelTree(int handle)
{
  auto it = rt().panels.find(handle);
  if (it == rt().panels.end()) return;
  std::vector<int> children;
  for (const auto& [childHandle, child] : rt().panels) {
    // The children are gathered before the erase and removed afterwards, each with its own
    // subtree.
    if (child->parent == handle) children.push_back(childHandle);
  }
  // The menu bar handle is read before the erase drops the panel.
  int menuBar = it->second->menuBar;
  rt().panels.erase(it);
  if (menuBar != 0) rt().menuBars.erase(menuBar);
  // Deferred ticks of this panel are dropped so that none fires after the panel is gone.
  std::erase_if(rt().deferredTicks, [handle](const auto& tick) { return tick.first == handle; });
  for (int child : children) erasePanelTree(child);
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes)
{
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // Step back over continuation bytes so a multi-byte character is kept whole or dropped whole.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void copyText(char* destination, std::string_view text, std::size_t maxBytes)
{
  std::string_view kept = utf8Prefix(text, maxBytes);
  // The destination must hold maxBytes + 1 bytes, because the terminator follows the kept bytes.
  std::memcpy(destination, kept.data(), kept.size());
  destination[kept.size()] = '\0';
}

}  // namespace detail

using detail::rt;

Control* Panel::find(int id)
{
  // This is a linear search that returns the first control with the ID, or null.
  auto it = std::find_if(controls.begin(), controls.end(), [id](const Control& c) { return c.id == id; });
  return it == controls.end() ? nullptr : &*it;
}

const Control* Panel::find(int id) const
{
  auto it = std::find_if(controls.begin(), controls.end(), [id](const Control& c) { return c.id == id; });
  return it == controls.end() ? nullptr : &*it;
}

void SetDriver(Driver* driver)
{
  rt().driver = driver;
  if (driver == nullptr) return;
  // Enabled timers are rescheduled against the new driver's clock. With a null driver, nextDue is
  // left as it was.
  for (auto& [handle, panel] : rt().panels) {
    for (auto& control : panel->controls) {
      if (control.kind == CTRL_TIMER && control.enabled) detail::scheduleTimer(control);
    }
  }
}

Driver* CurrentDriver()
{
  return rt().driver;
}

Panel* FindPanel(int handle)
{
  auto it = rt().panels.find(handle);
  // Unlike detail::findPanel, an unknown handle gives null here without touching the last error.
  return it == rt().panels.end() ? nullptr : it->second.get();
}

std::vector<int> PanelHandles()
{
  std::vector<int> handles;
  for (const auto& [handle, panel] : rt().panels) handles.push_back(handle);
  return handles;
}

MenuBar* FindMenuBar(int handle)
{
  auto it = rt().menuBars.find(handle);
  return it == rt().menuBars.end() ? nullptr : it->second.get();
}

void ResetRuntime()
{
  auto& state = rt();
  state.panels.clear();
  state.menuBars.clear();
  state.lastError.clear();
  // Handles count from 1 again after a reset. The installed driver is kept.
  state.nextHandle = 1;
  state.modalDepth = 0;
  state.waitDepth = 0;
  state.deferredTicks.clear();
  ForgetStopSignals();
}

}  // namespace ui

const char* GetUILastErrorText()
{
  // The pointer stays valid until the next failure or reset replaces the stored text.
  return ui::detail::rt().lastError.c_str();
}
