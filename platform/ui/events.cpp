// Callbacks bound by name, event delivery, modal popups and the event loop.
#include <cstdio>

#include "runtime.h"

namespace ui {
namespace detail {

namespace {

const NamedCallback* callbackNamed(const std::string& name)
{
  if (name.empty()) return nullptr;
  auto it = rt().callbacks.find(name);
  return it == rt().callbacks.end() ? nullptr : &it->second;
}


}  // namespace

ModalScope::ModalScope() { ++rt().modalDepth; }

ModalScope::~ModalScope()
{
  if (--rt().modalDepth > 0) return;
  // Ticks that fell due under the popup are still due; tell the driver so it fires them now.
  auto deferred = std::move(rt().deferredTicks);
  rt().deferredTicks.clear();
  for (const auto& [panel, timer] : deferred) notifyChanged(panel, timer, Change::Timer);
}

int callCtrl(int panel, int control, int event, int eventData1, int eventData2)
{
  Panel* p = FindPanel(panel);
  const Control* c = p != nullptr ? p->find(control) : nullptr;
  if (c == nullptr) return 0;
  const NamedCallback* named = callbackNamed(c->callbackName);
  // Copied out first: the callback may discard the very panel that holds the control.
  CtrlCallbackPtr function = named != nullptr ? named->ctrl : nullptr;
  return function != nullptr ? function(panel, control, event, nullptr, eventData1, eventData2) : 0;
}

int callPanel(int panel, int event, int eventData1, int eventData2)
{
  Panel* p = FindPanel(panel);
  if (p == nullptr) return 0;
  const NamedCallback* named = callbackNamed(p->callbackName);
  PanelCallbackPtr function = named != nullptr ? named->panel : nullptr;
  return function != nullptr ? function(panel, event, nullptr, eventData1, eventData2) : 0;
}

bool reachable(int panel, int control)
{
  Panel* p = FindPanel(panel);
  const Control* c = p != nullptr ? p->find(control) : nullptr;
  if (c == nullptr || !c->visible || c->dimmed) return false;
  // A control on a tab page is as reachable as the page and the tab control holding it.
  while (p->tabControl != 0) {
    Panel* owner = FindPanel(p->parent);
    const Control* tab = owner != nullptr ? owner->find(p->tabControl) : nullptr;
    if (tab == nullptr || !tab->visible || tab->dimmed) return false;
    if (p->pageIndex < 0 || p->pageIndex >= static_cast<int>(tab->pages.size())) return false;
    const TabPage& page = tab->pages[static_cast<std::size_t>(p->pageIndex)];
    if (!page.visible || page.dimmed) return false;
    p = owner;
  }
  return true;
}

}  // namespace detail

using detail::rt;

int DispatchControlEvent(int panel, int control, int event, int eventData1, int eventData2)
{
  if (ModalOpen() || !detail::reachable(panel, control)) return 0;
  return detail::callCtrl(panel, control, event, eventData1, eventData2);
}

int DispatchPanelEvent(int panel, int event, int eventData1, int eventData2)
{
  if (ModalOpen() || FindPanel(panel) == nullptr) return 0;
  return detail::callPanel(panel, event, eventData1, eventData2);
}

void DispatchMenuPick(int menuBar, int itemId)
{
  if (ModalOpen()) return;
  MenuBar* bar = FindMenuBar(menuBar);
  if (bar == nullptr) return;
  for (const auto& menu : bar->menus) {
    for (const auto& item : menu.items) {
      if (item.id != itemId) continue;
      if (menu.dimmed || item.dimmed || item.separator) return;
      auto it = rt().callbacks.find(item.callbackName);
      MenuCallbackPtr function = it != rt().callbacks.end() ? it->second.menu : nullptr;
      const int panel = bar->panel;
      if (function != nullptr) function(menuBar, itemId, nullptr, panel);
      return;
    }
  }
}

bool ModalOpen()
{
  return rt().modalDepth > 0;
}

}  // namespace ui

using ui::detail::fail;
using ui::detail::rt;

void RegisterCallbacks(const UICallbackEntry* table, std::size_t count)
{
  if (table == nullptr) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i].name == nullptr) continue;
    rt().callbacks[table[i].name] = {table[i].ctrl, table[i].panel, table[i].menu};
  }
}

void ClearCallbackRegistry()
{
  rt().callbacks.clear();
}

int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2, int* returnValue)
{
  auto r = ui::detail::findControl("CallCtrlCallback", panel, control);
  if (r.status != UIE_OK) return r.status;
  const int result = ui::detail::callCtrl(panel, control, event, eventData1, eventData2);
  if (returnValue != nullptr) *returnValue = result;
  return UIE_OK;
}

int CallPanelCallback(int panel, int event, int eventData1, int eventData2, int* returnValue)
{
  auto r = ui::detail::findPanel("CallPanelCallback", panel);
  if (r.status != UIE_OK) return r.status;
  const int result = ui::detail::callPanel(panel, event, eventData1, eventData2);
  if (returnValue != nullptr) *returnValue = result;
  return UIE_OK;
}

int MessagePopup(const char* title, const char* message)
{
  // Ending on a stop signal: nobody is left to answer, and nothing is done that asks first.
  if (GetStopSignal() != 0) return UIE_OK;
  const std::string t = title != nullptr ? title : "";
  const std::string m = message != nullptr ? message : "";
  if (rt().driver == nullptr) {
    // Without a view the message must still reach someone: a program started from a shell.
    std::fprintf(stderr, "%s: %s\n", t.c_str(), m.c_str());
    return UIE_OK;
  }
  ui::detail::ModalScope modal;
  rt().driver->popup(t, m);
  return UIE_OK;
}

namespace {

// The two questions differ only in the answer Enter gives, which is the driver's to show.
int confirmPopup(const char* title, const char* message, int (ui::Driver::*ask)(const std::string&, const std::string&))
{
  // Ending on a stop signal: nobody is left to answer, and nothing is done that asks first.
  if (GetStopSignal() != 0) return 0;
  const std::string t = title != nullptr ? title : "";
  const std::string m = message != nullptr ? message : "";
  if (rt().driver == nullptr) {
    // Nobody can answer: say what was not done, and do not do it.
    std::fprintf(stderr, "%s: %s (not confirmed)\n", t.c_str(), m.c_str());
    return 0;
  }
  ui::detail::ModalScope modal;
  return (rt().driver->*ask)(t, m) == 1 ? 1 : 0;
}

}  // namespace

int ConfirmPopup(const char* title, const char* message)
{
  return confirmPopup(title, message, &ui::Driver::confirm);
}

int ConfirmPopupYesDefault(const char* title, const char* message)
{
  return confirmPopup(title, message, &ui::Driver::confirmYesDefault);
}

void SetWaitCursor(int on)
{
  if (on) {
    if (rt().waitDepth++ == 0 && rt().driver != nullptr) rt().driver->waitCursor(true);
    return;
  }
  if (rt().waitDepth == 0) return;
  if (--rt().waitDepth == 0 && rt().driver != nullptr) rt().driver->waitCursor(false);
}

int RunUserInterface()
{
  if (rt().driver == nullptr) return fail(UIE_NO_DRIVER, "RunUserInterface: no view or headless driver is installed");
  return rt().driver->run();
}

int QuitUserInterface(int code)
{
  if (rt().driver == nullptr) return fail(UIE_NO_DRIVER, "QuitUserInterface: no view or headless driver is installed");
  rt().driver->quit(code);
  return UIE_OK;
}

void ProcessDrawEvents()
{
  if (rt().driver != nullptr) rt().driver->processDrawEvents();
}
