// The callbacks the test panel file names, recording what reaches them, and the fixture around them.
#include "ui_fixture.h"

namespace uitest {

// A single function-local Log is shared by all the callbacks below and by the tests; SetUp and
// TearDown reset it by assigning a fresh Log.
Log& log()
{
  static Log instance;
  return instance;
}

namespace {

// Returns -1 when no driver is current, so a call recorded then has its time at -1.
double clock()
{
  return ui::CurrentDriver() != nullptr ? ui::CurrentDriver()->now() : -1.0;
}

// The call is logged before the onCtrl hook runs, so the hook already sees it in the log; the
// return value is whatever the test put in ctrlResult.
int Ctrl_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
{
  Call call{"ctrl", panel, control, event, eventData1, eventData2, callbackData == nullptr, clock(), ui::ModalOpen()};
  log().calls.push_back(call);
  if (log().onCtrl) log().onCtrl(call);
  return log().ctrlResult;
}

// Tab events go through Ctrl_F, so they are logged with kind "ctrl".
int Tab_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
{
  return Ctrl_F(panel, control, event, callbackData, eventData1, eventData2);
}

// Ticks are logged before onTick runs, so a hook that disables or discards still leaves this tick
// recorded; the return is always 0.
int Timer_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2)
{
  Call call{"tick", panel, control, event, eventData1, eventData2, callbackData == nullptr, clock(), ui::ModalOpen()};
  log().calls.push_back(call);
  if (log().onTick) log().onTick(call);
  return 0;
}

int Main_Panel_F(int panel, int event, void* callbackData, int eventData1, int eventData2)
{
  Call call{"panel", panel, 0, event, eventData1, eventData2, callbackData == nullptr, clock(), ui::ModalOpen()};
  log().calls.push_back(call);
  if (log().onPanel) log().onPanel(call);
  return log().panelResult;
}

// For menu callbacks the menu bar goes into handle, the item into id and the panel into data1,
// with event 0.
void Menu_F(int menuBar, int menuItem, void* callbackData, int panel)
{
  Call call{"menu", menuBar, menuItem, 0, panel, 0, callbackData == nullptr, clock(), ui::ModalOpen()};
  log().calls.push_back(call);
  if (log().onMenu) log().onMenu(call);
}

// The item is logged before the panel is discarded, then the program quits with status 7.
void Exit_F(int menuBar, int menuItem, void* callbackData, int panel)
{
  Menu_F(menuBar, menuItem, callbackData, panel);
  DiscardPanel(panel);
  QuitUserInterface(7);
}

// "Unbound_Menu_F" is registered with no function; "No_Such_F" is not registered at all.
constexpr UICallbackEntry kCallbacks[] = {
    {"Ctrl_F", Ctrl_F, nullptr, nullptr},
    {"Tab_F", Tab_F, nullptr, nullptr},
    {"Timer_F", Timer_F, nullptr, nullptr},
    {"Main_Panel_F", nullptr, Main_Panel_F, nullptr},
    {"Menu_F", nullptr, nullptr, Menu_F},
    {"Exit_F", nullptr, nullptr, Exit_F},
    {"Unbound_Menu_F", nullptr, nullptr, nullptr},
};

}  // namespace

std::string dataFile(const std::string& name)
{
  return std::string(UI_TEST_DATA) + "/" + name;
}

// Order matters: the run-time and callback registry are reset, then the log, and only then is this
// file's table registered, so each test starts with exactly these callbacks.
void UiTest::SetUp()
{
  ui::ResetRuntime();
  ClearCallbackRegistry();
  log() = Log{};
  RegisterCallbacks(kCallbacks, std::size(kCallbacks));
}

void UiTest::TearDown()
{
  ui::ResetRuntime();
  ClearCallbackRegistry();
  log() = Log{};
}

// Failures are EXPECTs, not ASSERTs: the test continues with whatever handles came back.
int UiTest::loadMain()
{
  panel = LoadPanel(0, dataFile("panels.uir").c_str(), MAIN);
  EXPECT_GT(panel, 0) << GetUILastErrorText();
  menuBar = GetPanelMenuBar(panel);
  EXPECT_GT(menuBar, 0) << GetUILastErrorText();
  return panel;
}

// Returns 0 if the page cannot be found, after recording the failure.
int UiTest::page(int index)
{
  int handle = 0;
  EXPECT_EQ(GetPanelHandleFromTabPage(panel, TAB, index, &handle), UIE_OK) << GetUILastErrorText();
  return handle;
}

std::vector<Call> UiTest::callsOf(const std::string& kind) const
{
  std::vector<Call> result;
  for (const auto& call : log().calls) {
    if (call.kind == kind) result.push_back(call);
  }
  return result;
}

// Matches on control id only, so ticks from same-numbered controls on different panels are mixed
// together.
std::vector<double> UiTest::tickTimes(int control) const
{
  std::vector<double> result;
  for (const auto& call : log().calls) {
    if (call.kind == "tick" && call.id == control) result.push_back(call.at);
  }
  return result;
}

}  // namespace uitest
