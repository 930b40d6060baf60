// Internal to the panel run-time: its handle tables, the last error, lookups and notifications.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "model.h"

namespace ui::detail {

struct NamedCallback {
  CtrlCallbackPtr ctrl = nullptr;
  PanelCallbackPtr panel = nullptr;
  MenuCallbackPtr menu = nullptr;
};

struct Runtime {
  std::map<int, std::unique_ptr<Panel>> panels;
  std::map<int, std::unique_ptr<MenuBar>> menuBars;
  std::map<std::string, NamedCallback, std::less<>> callbacks;
  std::string lastError;
  Driver* driver = nullptr;
  int nextHandle = 1;  // panels and menu bars share the numbering, so a handle never means both
  int modalDepth = 0;
  int waitDepth = 0;  // nested SetWaitCursor(1) calls not yet ended
  std::set<std::pair<int, int>> deferredTicks;  // (panel, timer) that fell due under a popup
};

Runtime& rt();

// Keeps the reason and hands back the status, so failures read `return fail(UIE_..., "...")`.
int fail(int status, std::string reason);

// The clock timers run on: the driver's, or 0 while none is installed.
double clockNow();

std::string_view kindName(UIControlKind kind);                 // "tab control"
std::optional<UIControlKind> kindFromFileName(std::string_view name);  // "tab" of a panel file
std::string describe(const Panel& panel, const Control& control);  // "panel 3, control 12 (ring)"

// Lookups that record why they failed; the status is UIE_OK when the target was found.
struct PanelRef {
  Panel* panel = nullptr;
  int status = UIE_OK;
};
struct CtrlRef {
  Panel* panel = nullptr;
  Control* control = nullptr;
  int status = UIE_OK;
};
PanelRef findPanel(std::string_view call, int handle);
CtrlRef findControl(std::string_view call, int panel, int control);
// The same for calls that take only some kinds of control: a control of another kind fails with
// `status` and "call: panel 3, control 12 (ring) <refusal>", and no control is handed back.
CtrlRef findControlOfKind(std::string_view call, int panel, int control, std::initializer_list<UIControlKind> kinds,
                          int status, std::string_view refusal);

void notifyChanged(int panel, int control, Change what);
void notifyMenu(int menuBar);

// A modal popup open: no tick and no user input reach callbacks. Keeps the count right even if
// a driver's popup throws.
class ModalScope {
 public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};

// Timers: the first tick one interval from now.
void scheduleTimer(Control& timer);

// Removes a panel, its tab pages and its menu bar from the tables (no notification).
void erasePanelTree(int handle);

// Text handed to callers' fixed buffers: at most maxBytes bytes, never cutting a UTF-8
// sequence in two, then the terminating zero.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);
void copyText(char* destination, std::string_view text, std::size_t maxBytes);
constexpr std::size_t kAttributeTextMax = 255;  // text attribute buffers are 256 bytes

// Callbacks bound by name; 0 when the name has no function.
int callCtrl(int panel, int control, int event, int eventData1, int eventData2);
int callPanel(int panel, int event, int eventData1, int eventData2);

// Whether a user can reach the control: it, the tab pages it sits on and their tab controls
// are visible and not dimmed.
bool reachable(int panel, int control);

// User actions with the commit's result (the public User* functions drop it).
int userNumeric(int panel, int control, double typed);
int userText(int panel, int control, const std::string& typed);
int userIndex(int panel, int control, int index);
int userState(int panel, int control, int state);
int userTab(int panel, int tabControl, int page);
int userTableCell(int panel, int control, int row, int column, bool open);

}  // namespace ui::detail
