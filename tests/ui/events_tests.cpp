// User actions reach the callbacks bound by name with the documented arguments, or nothing at all.
#include "ui_fixture.h"

namespace uitest {
namespace {

class UiEvents : public UiTest {
 protected:
  void SetUp() override
  {
    UiTest::SetUp();
    loadMain();
  }

  // Builds the Call the log should hold for a control event. The time is taken from driver.now()
  // when the expectation is built, so it matches a Call logged at the same driver time. data1 and
  // data2 default to 0 for events that carry nothing.
  Call ctrl(int handle, int id, int event, int data1 = 0, int data2 = 0) const
  {
    return {"ctrl", handle, id, event, data1, data2, true, driver.now(), false};
  }
  // The panel callback's counterpart of ctrl: control 0, the panel's handle, and the key or other
  // value in data1.
  Call panelEvent(int event, int data1 = 0) const { return {"panel", panel, 0, event, data1, 0, true, driver.now(), false}; }
};

TEST_F(UiEvents, CommitReachesTheBoundCallbackAndItsResultComesBack)
{
  // The logged control callback returns ctrlResult, and press hands that value back, so 3 set here
  // comes back as 3.
  log().ctrlResult = 3;
  EXPECT_EQ(driver.press(panel, BTN_READ), 3);
  EXPECT_EQ(log().calls, std::vector<Call>{ctrl(panel, BTN_READ, EVENT_COMMIT)});

  log().calls.clear();
  log().ctrlResult = 0;
  driver.typeNumber(panel, REAL, 4.0);
  // The first typing gives VAL_CHANGED and then COMMIT. The second, with the value unchanged,
  // gives COMMIT alone, as the expected list shows.
  driver.typeNumber(panel, REAL, 4.0);  // the same value again: a commit, no change
  driver.clickUp(panel, LIST);
  const std::vector<Call> expected = {ctrl(panel, REAL, EVENT_VAL_CHANGED), ctrl(panel, REAL, EVENT_COMMIT),
                                      ctrl(panel, REAL, EVENT_COMMIT), ctrl(panel, LIST, EVENT_LEFT_CLICK_UP)};
  EXPECT_EQ(log().calls, expected);
}

TEST_F(UiEvents, KeysReachThePanelAndFunctionKeysCommitTheirControl)
{
  // Taken before the cases, because their expected Calls name the page's handle.
  const int page0 = page(0);
  struct Case {
    const char* what;
    std::function<void()> before;
    int key;
    std::vector<Call> expected;
  };
  // The before steps are never undone, so later cases run in the state earlier ones left. After
  // the F6 case the active page is 1, BTN_WRITE stays dimmed, and panelResult stays 1 after the
  // last case.
  const std::vector<Case> cases = {
      {"F4 presses Read all", [] {}, KEY_F4, {panelEvent(EVENT_KEYPRESS, KEY_F4), ctrl(panel, BTN_READ, EVENT_COMMIT)}},
      {"F3 flips the toggle, then commits", [] {}, KEY_F3,
       {panelEvent(EVENT_KEYPRESS, KEY_F3), ctrl(panel, TOGGLE, EVENT_VAL_CHANGED), ctrl(panel, TOGGLE, EVENT_COMMIT)}},
      {"Escape reaches the panel only", [] {}, KEY_ESC, {panelEvent(EVENT_KEYPRESS, KEY_ESC)}},
      {"F6 presses a button on the page shown", [] {}, KEY_F1 + 5,
       {panelEvent(EVENT_KEYPRESS, KEY_F1 + 5), ctrl(page0, PAGE_KEY, EVENT_COMMIT)}},
      {"F6 does nothing while another page is shown", [this] { SetCtrlAttribute(panel, TAB, ATTR_ACTIVE_TAB_PAGE, 1); },
       KEY_F1 + 5, {panelEvent(EVENT_KEYPRESS, KEY_F1 + 5)}},
      {"F5 does nothing to a dimmed button", [this] { SetCtrlAttribute(panel, BTN_WRITE, ATTR_DIMMED, 1); }, KEY_F5,
       {panelEvent(EVENT_KEYPRESS, KEY_F5)}},
      {"a panel callback that takes the key keeps it from the button", [] { log().panelResult = 1; }, KEY_F4,
       {panelEvent(EVENT_KEYPRESS, KEY_F4)}},
  };
  // Reads the toggle from inside its commit callback. The final value of 1 shows F3 had already
  // flipped it when the commit arrived.
  int stateAtCommit = -1;
  log().onCtrl = [&](const Call& call) {
    if (call.id == TOGGLE && call.event == EVENT_COMMIT) GetCtrlVal(panel, TOGGLE, &stateAtCommit);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    log().calls.clear();
    driver.pressKey(panel, c.key);
    EXPECT_EQ(log().calls, c.expected);
  }
  EXPECT_EQ(stateAtCommit, 1);
}

TEST_F(UiEvents, MenuPicksCallTheItemWithBarItemAndPanel)
{
  // Only this pick reaches a callback. The greyed item, the unbound name and the item of the
  // dimmed menu add nothing to the log.
  driver.pickMenu(menuBar, ITEM_PV_LOG);
  driver.pickMenu(menuBar, ITEM_GREYED);   // dimmed item
  driver.pickMenu(menuBar, ITEM_UNBOUND);  // a name with no function
  SetMenuBarAttribute(menuBar, MENU_ADC, ATTR_DIMMED, 1);
  driver.pickMenu(menuBar, ITEM_ADC_LOG);  // item of a dimmed menu
  // A menu Call carries the bar, the item and, in the data1 slot, the panel, with time 0.0 rather
  // than the driver's clock.
  const std::vector<Call> expected = {{"menu", menuBar, ITEM_PV_LOG, 0, panel, 0, true, 0.0, false}};
  EXPECT_EQ(log().calls, expected);
}

TEST_F(UiEvents, TabChangeGivesThePageLeftAndThePageEntered)
{
  driver.selectTab(panel, TAB, 1);
  driver.selectTab(panel, TAB, 1);  // already shown: no event
  driver.selectTab(panel, TAB, 2);  // hidden page: cannot be chosen
  driver.selectTab(panel, TAB, 3);
  // data1 is the page left and data2 the page entered. This gives 0 to 1, then 1 to 3, because the
  // repeated 1 and the hidden page 2 make no event.
  const std::vector<Call> expected = {ctrl(panel, TAB, EVENT_ACTIVE_TAB_CHANGE, 0, 1),
                                      ctrl(panel, TAB, EVENT_ACTIVE_TAB_CHANGE, 1, 3)};
  EXPECT_EQ(log().calls, expected);
  int active = 0;
  GetCtrlAttribute(panel, TAB, ATTR_ACTIVE_TAB_PAGE, &active);
  EXPECT_EQ(active, 3);
}

TEST_F(UiEvents, DimmedOrHiddenControlsTakeNoUserAction)
{
  int page0 = 0;
  int page2 = 0;
  struct Case {
    const char* what;
    std::function<void()> hide;
    std::function<void()> act;
  };
  const std::vector<Case> cases = {
      {"dimmed button", [&] { SetCtrlAttribute(panel, BTN_READ, ATTR_DIMMED, 1); }, [&] { driver.press(panel, BTN_READ); }},
      {"hidden numeric", [&] { SetCtrlAttribute(panel, REAL, ATTR_VISIBLE, 0); },
       [&] { driver.typeNumber(panel, REAL, 9.0); }},
      {"dimmed ring", [&] { SetCtrlAttribute(panel, RING, ATTR_DIMMED, 1); }, [&] { driver.selectIndex(panel, RING, 2); }},
      {"hidden toggle", [&] { SetCtrlAttribute(panel, TOGGLE, ATTR_VISIBLE, 0); }, [&] { driver.setState(panel, TOGGLE, 1); }},
      {"dimmed string", [&] { SetCtrlAttribute(panel, STRING, ATTR_DIMMED, 1); }, [&] { driver.typeText(panel, STRING, "x"); }},
      {"dimmed list click", [&] { SetCtrlAttribute(panel, LIST, ATTR_DIMMED, 1); }, [&] { driver.clickUp(panel, LIST); }},
      {"indicator", [] {}, [&] { driver.typeNumber(panel, PROGRESS, 5.0); }},
      {"button on a hidden page", [] {}, [&] { driver.press(page2, PAGE_INIT); }},
      {"button under a dimmed tab control", [&] { SetCtrlAttribute(panel, TAB, ATTR_DIMMED, 1); },
       [&] { driver.press(page0, PAGE_KEY); }},
      {"dimmed tab control", [&] { SetCtrlAttribute(panel, TAB, ATTR_DIMMED, 1); }, [&] { driver.selectTab(panel, TAB, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh load, so one case's dimming or hiding cannot refuse the next
    // case's action.
    ui::ResetRuntime();
    loadMain();
    // Re-read after each reload, because the lambdas capture these by reference and must act on
    // the current load's pages.
    page0 = page(0);
    page2 = page(2);
    c.hide();
    // A copy taken before the action. The loop below checks each control's value, state,
    // selection, text and active page, so a refused action must also leave the model untouched.
    const ui::Panel before = *ui::FindPanel(panel);
    log().calls.clear();
    c.act();
    EXPECT_TRUE(log().calls.empty());
    const ui::Panel& after = *ui::FindPanel(panel);
    for (std::size_t i = 0; i < before.controls.size(); ++i) {
      EXPECT_EQ(after.controls[i].value, before.controls[i].value);
      EXPECT_EQ(after.controls[i].state, before.controls[i].state);
      EXPECT_EQ(after.controls[i].selected, before.controls[i].selected);
      EXPECT_EQ(after.controls[i].text, before.controls[i].text);
      EXPECT_EQ(after.controls[i].activePage, before.controls[i].activePage);
    }
  }
}

// Logs a "replacement" Call and returns 11, so a test can tell it from the recorded callbacks both
// by kind and by result.
int Replacement_F(int, int, int, void*, int, int)
{
  log().calls.push_back({"replacement", 0, 0, 0, 0, 0, true, 0.0, false});
  return 11;
}

TEST_F(UiEvents, CallbacksAreBoundByNameWhenTheEventArrives)
{
  // "No_Such_F" is not registered: the name is kept and nothing is called.
  EXPECT_EQ(driver.press(panel, ORPHAN), 0);
  EXPECT_TRUE(log().calls.empty());
  // The unresolved name stays on the control, which lets a later registration bind it when the
  // next event arrives.
  EXPECT_EQ(ui::FindPanel(panel)->find(ORPHAN)->callbackName, "No_Such_F");

  const UICallbackEntry late[] = {{"No_Such_F", Replacement_F, nullptr, nullptr}};
  RegisterCallbacks(late, 1);
  // Registered after the panel was loaded, yet the next press finds it: binding happens per event,
  // not at load time.
  EXPECT_EQ(driver.press(panel, ORPHAN), 11);
  ASSERT_EQ(log().calls.size(), 1u);
  EXPECT_EQ(log().calls[0].kind, "replacement");

  // Registering a name again replaces its function.
  const UICallbackEntry replace[] = {{"Ctrl_F", Replacement_F, nullptr, nullptr}};
  RegisterCallbacks(replace, 1);
  // BTN_READ now reaches Replacement_F, because re-registering "Ctrl_F" replaced the function that
  // name resolves to.
  EXPECT_EQ(driver.press(panel, BTN_READ), 11);

  // The program's own calls reach a callback whatever the control's state.
  SetCtrlAttribute(panel, BTN_READ, ATTR_DIMMED, 1);
  int result = 0;
  // The dimmed button is still called, and the out-parameter receives the callback's return value.
  ASSERT_EQ(CallCtrlCallback(panel, BTN_READ, EVENT_COMMIT, 0, 0, &result), UIE_OK);
  EXPECT_EQ(result, 11);
  // A control id the panel lacks gives UIE_BAD_CONTROL rather than a call.
  EXPECT_EQ(CallCtrlCallback(panel, 99, EVENT_COMMIT, 0, 0, &result), UIE_BAD_CONTROL);
  ASSERT_EQ(CallPanelCallback(panel, EVENT_CLOSE, 0, 0, &result), UIE_OK);
  EXPECT_EQ(callsOf("panel").size(), 1u);
}

TEST_F(UiEvents, CloseAndExitMayDiscardThePanelInsideTheirCallbackAndQuit)
{
  // The close callback discards its own panel and quits. The second scripted step must then never
  // run.
  log().onPanel = [this](const Call& call) {
    if (call.event != EVENT_CLOSE) return;
    DiscardPanel(panel);
    QuitUserInterface(0);
  };
  driver.script([this](ui::HeadlessDriver& d) { d.close(panel); });
  driver.script([](ui::HeadlessDriver&) { ADD_FAILURE() << "a step after the quit ran"; });
  // The loop returns the code given to QuitUserInterface.
  EXPECT_EQ(RunUserInterface(), 0);
  EXPECT_TRUE(driver.quitRequested());
  EXPECT_EQ(ui::FindPanel(panel), nullptr);

  loadMain();
  driver.script([this](ui::HeadlessDriver& d) { d.pickMenu(menuBar, ITEM_EXIT); });
  // Picking the Exit item ends the loop with 7 and leaves neither the panel nor the menu bar
  // behind.
  EXPECT_EQ(RunUserInterface(), 7);
  EXPECT_EQ(ui::FindPanel(panel), nullptr);
  EXPECT_EQ(ui::FindMenuBar(menuBar), nullptr);

  // Steps that run out without a quit.
  loadMain();
  driver.script([this](ui::HeadlessDriver& d) { d.press(panel, BTN_READ); });
  // run returns -1 when its steps are used up and no quit was asked for.
  EXPECT_EQ(driver.run(), -1);
  EXPECT_FALSE(driver.quitRequested());
}

TEST_F(UiEvents, NoUserInputReachesCallbacksWhileAPopupIsOpen)
{
  // Every kind of user action is tried while the popup is open. None may add a Call.
  driver.onPopup([this](const ui::HeadlessDriver::Popup&) {
    driver.press(panel, BTN_READ);
    driver.pressKey(panel, KEY_F4);
    driver.pickMenu(menuBar, ITEM_PV_LOG);
    driver.selectTab(panel, TAB, 1);
    driver.close(panel);
  });
  ASSERT_EQ(MessagePopup("KT9M", "Open COM port NG:-1"), UIE_OK);
  EXPECT_TRUE(log().calls.empty());
  ASSERT_EQ(driver.popups().size(), 1u);
  EXPECT_EQ(driver.popups()[0].title, "KT9M");
  EXPECT_EQ(driver.popups()[0].message, "Open COM port NG:-1");
  // Once MessagePopup returns no modal is open, and the press after it reaches its callback again.
  EXPECT_FALSE(ui::ModalOpen());
  driver.press(panel, BTN_READ);
  EXPECT_EQ(log().calls.size(), 1u);
}

TEST_F(UiEvents, WithoutADriverPopupsGoToStandardErrorAndTheLoopRefuses)
{
  // With no driver the popup is written to standard error as "title: message" and the loop refuses
  // with UIE_NO_DRIVER. The fixture's driver is set back afterwards for the rest of the suite.
  ui::SetDriver(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessagePopup("KT9M_Scan.exe", "Launch NG"), UIE_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "KT9M_Scan.exe: Launch NG\n");
  EXPECT_EQ(RunUserInterface(), UIE_NO_DRIVER);
  EXPECT_NE(std::string(GetUILastErrorText()).find("no view or headless driver"), std::string::npos);
  ui::SetDriver(&driver);
}

// Mirrors what a view hears, to check that every model change is announced.
class RecordingDriver : public ui::HeadlessDriver {
 public:
  // Each override records in the same text form that changed() below builds, so the expected list
  // compares directly with heard.
  void panelLoaded(int panel) override { heard.push_back("loaded " + std::to_string(panel)); }
  void changed(int panel, int control, ui::Change what) override
  {
    heard.push_back("changed " + std::to_string(panel) + " " + std::to_string(control) + " " +
                    std::to_string(static_cast<int>(what)));
  }
  void menuChanged(int menuBar) override { heard.push_back("menu " + std::to_string(menuBar)); }
  void processDrawEvents() override { heard.push_back("draw"); }
  std::vector<std::string> heard;
};

std::string changed(int panel, int control, ui::Change what)
{
  return "changed " + std::to_string(panel) + " " + std::to_string(control) + " " + std::to_string(static_cast<int>(what));
}

TEST_F(UiEvents, EveryModelChangeIsAnnouncedToTheDriver)
{
  ui::ResetRuntime();
  // The test expects this view to hear everything from loadMain onward, including the load itself.
  RecordingDriver view;
  loadMain();
  SetCtrlVal(panel, TEXT, "Reading");
  SetCtrlAttribute(panel, TEXT, ATTR_TEXT_COLOR, UI_BLUE);
  InsertListItem(panel, LIST, -1, "COM1", 1);
  SetCtrlAttribute(panel, TIMER_1S, ATTR_ENABLED, 1);
  // A tab page's label is announced as an Items change of the tab control, not as an Attribute
  // change.
  SetTabPageAttribute(panel, TAB, 1, ATTR_LABEL_TEXT, "Input");
  // Panel attributes are announced with control 0 and Change::Panel.
  SetPanelAttribute(panel, ATTR_TITLE, "KT9M");
  SetMenuBarAttribute(menuBar, ITEM_PV_LOG, ATTR_CHECKED, 1);
  // Shown, then asked for again while shown: each time the window is brought to the front.
  DisplayPanel(panel);
  // The expected list shows the first call adding a Panel change and a Raised, while this second
  // call adds only another Raised.
  DisplayPanel(panel);
  ProcessDrawEvents();
  // Discarding is announced last, as a Discarded change with control 0.
  DiscardPanel(panel);
  const std::vector<std::string> expected = {
      "loaded " + std::to_string(panel),
      changed(panel, TEXT, ui::Change::Value),
      changed(panel, TEXT, ui::Change::Attribute),
      changed(panel, LIST, ui::Change::Items),
      changed(panel, TIMER_1S, ui::Change::Timer),
      changed(panel, TAB, ui::Change::Items),
      changed(panel, 0, ui::Change::Panel),
      "menu " + std::to_string(menuBar),
      changed(panel, 0, ui::Change::Panel),
      changed(panel, 0, ui::Change::Raised),
      changed(panel, 0, ui::Change::Raised),
      "draw",
      changed(panel, 0, ui::Change::Discarded),
  };
  EXPECT_EQ(view.heard, expected);
}

}  // namespace
}  // namespace uitest
