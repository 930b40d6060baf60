// User actions in the Qt view reach the callbacks as events; long callbacks paint; timers and popups behave.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "qt_fixture.h"

namespace qttest {
namespace {

using Clock = std::chrono::steady_clock;

// Builds the exact record a control callback leaves for a commit, with both data fields zero, so
// CountOf can match it field for field.
Event Commit(int panel, int control) { return {Event::Control, panel, control, EVENT_COMMIT, 0, 0}; }

// Counts the paint events a widget receives and the text it showed while painting.
class PaintWatch : public QObject {
 public:
  // The widget is held as a QPointer, so the destructor removes the filter only while the widget
  // still exists; if Qt has destroyed it first, the pointer reads null and removal is skipped.
  explicit PaintWatch(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
  ~PaintWatch() override {
    if (watched_) watched_->removeEventFilter(this);
  }
  int paints = 0;
  QString textAtPaint;

 protected:
  // Always returns false, so the paint still reaches the widget; the filter only counts it. For a
  // QLineEdit it also keeps the text shown at that paint, and a later paint overwrites it.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object == watched_ && event->type() == QEvent::Paint) {
      ++paints;
      if (auto* edit = qobject_cast<QLineEdit*>(watched_.data())) textAtPaint = edit->text();
    }
    return false;
  }

 private:
  QPointer<QWidget> watched_;
};

TEST_F(QtView, ClickingAButtonCommitsIt) {
  // The single click must yield exactly one record, the commit, and no separate click-up event.
  QTest::mouseClick(widget(READ_ALL), Qt::LeftButton);
  EXPECT_EQ(g_events, (std::vector<Event>{Commit(panel, READ_ALL)}));
}

TEST_F(QtView, ClickingAToggleFlipsItAndCommits) {
  auto* toggle = widget<QPushButton>(MONITOR);
  // Each click flips the value between 0 and 1, and the label follows it: "Reading (F3)" when on,
  // "Monitor (F3)" when off.
  QTest::mouseClick(toggle, Qt::LeftButton);
  int state = 0;
  GetCtrlVal(panel, MONITOR, &state);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(toggle->text(), "Reading (F3)");
  EXPECT_EQ(CountOf(Commit(panel, MONITOR)), 1);
  QTest::mouseClick(toggle, Qt::LeftButton);
  GetCtrlVal(panel, MONITOR, &state);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(toggle->text(), "Monitor (F3)");
}

TEST_F(QtView, TypedNumberIsRoundedClampedAndCommittedOnEnter) {
  struct Typed {
    const char* keys;
    double expected;
  };
  // Both cases expect rounding to two decimals: 42.567 gives 42.57 and -99.994 gives -99.99.
  for (const Typed& t : {Typed{"42.567", 42.57}, Typed{"-99.994", -99.99}}) {
    SCOPED_TRACE(t.keys);
    // Cleared on each pass, so CountOf sees only this case's commit.
    g_events.clear();
    auto* box = widget<QDoubleSpinBox>(PV1);
    box->setFocus();
    // Selecting first makes the typed keys replace the old value instead of adding to it.
    box->selectAll();
    QTest::keyClicks(box, t.keys);
    EXPECT_TRUE(g_events.empty()) << "typing alone commits nothing";
    QTest::keyClick(box, Qt::Key_Return);
    double value = 0;
    GetCtrlVal(panel, PV1, &value);
    EXPECT_DOUBLE_EQ(value, t.expected);
    EXPECT_EQ(CountOf(Commit(panel, PV1)), 1);
  }
}

TEST_F(QtView, TypedTextCommitsWhenTheFocusLeaves) {
  auto* edit = widget<QLineEdit>(NAME);
  edit->setFocus();
  QTest::keyClicks(edit, "KT9M-0001-extra");  // longer than the 8 characters allowed
  widget(PV1)->setFocus();
  // Polled for up to 5000 ms, because the commit comes from the focus change rather than from the
  // typing.
  QTRY_COMPARE_WITH_TIMEOUT(CountOf(Commit(panel, NAME)), 1, 5000);
  char text[256] = {};
  GetCtrlVal(panel, NAME, text);
  // Fifteen characters are typed but only the first eight are kept: "KT9M-0001-extra" becomes
  // "KT9M-000".
  EXPECT_STREQ(text, "KT9M-000");
}

TEST_F(QtView, PickingARingItemCommitsIt) {
  auto* ring = widget<QComboBox>(BAUD);
  ring->setFocus();
  // One Down step on the focused ring is expected to select index 1 and commit once.
  QTest::keyClick(ring, Qt::Key_Down);
  int index = -1;
  GetCtrlIndex(panel, BAUD, &index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(CountOf(Commit(panel, BAUD)), 1);
}

TEST_F(QtView, EachListClickActsOnce) {
  auto* list = widget<QListWidget>(PORTS);
  // The centre of the second item in viewport coordinates, because the click is sent to the
  // viewport and not to the list itself.
  const QPoint second = list->visualItemRect(list->item(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
  int index = -1;
  GetCtrlIndex(panel, PORTS, &index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(CountOf(Commit(panel, PORTS)), 1);
  // A list pick is reported as a commit and never as a left-click-up.
  EXPECT_EQ(CountEvents(EVENT_LEFT_CLICK_UP), 0);

  // The item already chosen: clicked again, it commits again (the port list opens it again).
  g_events.clear();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(CountOf(Commit(panel, PORTS)), 1);
  EXPECT_EQ(CountEvents(EVENT_LEFT_CLICK_UP), 0);

  // An empty list still reports the click, so the program can say there is nothing to pick.
  g_events.clear();
  ClearListCtrl(panel, PORTS);
  // On an emptied list (10, 10) hits no item, so the only record expected is the bare
  // left-click-up.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(g_events, (std::vector<Event>{{Event::Control, panel, PORTS, EVENT_LEFT_CLICK_UP, 0, 0}}));
}

TEST_F(QtView, AClickOnATableRowSelectsItAndADoubleClickOpensIt) {
  // Cells are given as column and row counted from 1, so "ID 7" sits in row 2. That row is Qt's
  // item(1, 0), which is why cell.y is expected to be 2 below.
  SetTableCellVal(panel, TABLE, MakePoint(1, 1), "ID 1");
  SetTableCellVal(panel, TABLE, MakePoint(1, 2), "ID 7");
  auto* table = widget<QTableWidget>(TABLE);
  // Lets the table lay out the new rows before their rectangles are read.
  QApplication::processEvents();
  QPoint second = table->visualItemRect(table->item(1, 0)).center();
  g_events.clear();
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second);
  Point cell = MakePoint(0, 0);
  GetActiveTableCell(panel, TABLE, &cell);
  EXPECT_EQ(cell.y, 2);
  EXPECT_EQ(CountEvents(EVENT_VAL_CHANGED), 1);
  EXPECT_EQ(CountOf(Commit(panel, TABLE)), 0) << "a click only selects";

  // A double click as the system delivers it: a press and release, then the second press, on the
  // row where it shows now (the chosen row is scrolled into sight).
  second = table->visualItemRect(table->item(1, 0)).center();
  g_events.clear();
  QTest::mousePress(table->viewport(), Qt::LeftButton, {}, second);
  QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, second);
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(CountOf(Commit(panel, TABLE)), 1) << "a double click opens the row";
  // The second click lands on the row that is already active, so no value change is expected, only
  // the commit.
  EXPECT_EQ(CountEvents(EVENT_VAL_CHANGED), 0) << "the row was chosen already";
}

TEST_F(QtView, FunctionKeysCommitTheirBoundControls) {
  // F4 is expected to produce two records: the commit of the control bound to it and a panel
  // keypress carrying KEY_F4 in data1.
  QTest::keyClick(window, Qt::Key_F4);
  EXPECT_EQ(CountOf(Commit(panel, READ_ALL)), 1);
  EXPECT_EQ(CountOf({Event::Panel, panel, 0, EVENT_KEYPRESS, KEY_F4, 0}), 1);

  // Whatever widget has the focus; a toggle flips first.
  auto* box = widget<QDoubleSpinBox>(PV1);
  box->setFocus();
  // The key goes to the spin box, yet MONITOR must still flip to 1 and commit.
  QTest::keyClick(box, Qt::Key_F3);
  int state = 0;
  GetCtrlVal(panel, MONITOR, &state);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(CountOf(Commit(panel, MONITOR)), 1);

  // A dimmed control is out of reach of its key.
  g_events.clear();
  // After the control is dimmed, the same key must produce no commit.
  SetCtrlAttribute(panel, READ_ALL, ATTR_DIMMED, 1);
  QTest::keyClick(window, Qt::Key_F4);
  EXPECT_EQ(CountOf(Commit(panel, READ_ALL)), 0);
}

TEST_F(QtView, EscapeReachesThePanelCallback) {
  widget(PV1)->setFocus();
  QTest::keyClick(widget(PV1), Qt::Key_Escape);
  // Escape is expected to produce only a panel keypress with KEY_ESC and no control event.
  EXPECT_EQ(g_events, (std::vector<Event>{{Event::Panel, panel, 0, EVENT_KEYPRESS, KEY_ESC, 0}}));
}

TEST_F(QtView, CloseBoxAsksThePanelCallbackAndLeavesTheWindowToIt) {
  // close() returning false means the close was refused: the panel callback receives EVENT_CLOSE
  // and the window stays open.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(g_events, (std::vector<Event>{{Event::Panel, panel, 0, EVENT_CLOSE, 0, 0}}));
  EXPECT_TRUE(window->isVisible());

  // Once the panel callback discards the panel on EVENT_CLOSE, the window hides and PanelWidget no
  // longer finds it.
  g_onPanel = [](int p, int event, int) {
    if (event == EVENT_CLOSE) DiscardPanel(p);
    return 0;
  };
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(ui::qtview::PanelWidget(panel), nullptr);
}

TEST_F(QtView, ChangingTheTabPageReachesTheTabCallback) {
  auto* tabs = widget<QTabWidget>(TABS);
  QTabBar* bar = tabs->tabBar();
  // Clicking tab 1 is expected to report the change with the new page index 1 in data2, and also a
  // left-click-up.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_EQ(CountOf({Event::Control, panel, TABS, EVENT_ACTIVE_TAB_CHANGE, 0, 1}), 1);
  EXPECT_EQ(CountOf({Event::Control, panel, TABS, EVENT_LEFT_CLICK_UP, 0, 0}), 1);
  int active = -1;
  GetCtrlAttribute(panel, TABS, ATTR_ACTIVE_TAB_PAGE, &active);
  EXPECT_EQ(active, 1);
  // The controls of the page are now the ones on screen.
  EXPECT_TRUE(widget(PAGE1_LOG, page1)->isVisible());
  EXPECT_FALSE(widget(PAGE0_LONG, page0)->isVisible());
}

TEST_F(QtView, MenuPickReachesItsCallbackAndTheCheckMarkStaysTheProgramsChoice) {
  QMenuBar* bar = ui::qtview::MenuBarWidget(panel);
  ASSERT_NE(bar, nullptr);
  QAction* pvLog = nullptr;
  // Looks through every item of every top-level menu for "PV log".
  for (QAction* menu : bar->actions()) {
    for (QAction* item : menu->menu()->actions()) {
      if (item->text() == "PV log") pvLog = item;
    }
  }
  ASSERT_NE(pvLog, nullptr);
  const int menuBar = GetPanelMenuBar(panel);
  pvLog->trigger();
  // A menu record keeps the item ID in control and the menu bar handle in event, so item 5 here is
  // "PV log".
  EXPECT_EQ(g_events, (std::vector<Event>{{Event::Menu, panel, 5, menuBar, 0, 0}}));
  EXPECT_FALSE(pvLog->isChecked()) << "the callback did not set the mark";

  SetMenuBarAttribute(menuBar, 5, ATTR_CHECKED, 1);
  EXPECT_TRUE(pvLog->isChecked());
  // Menu 4 is the second top-level action. It is renamed without an ampersand, yet it is expected
  // to keep "&" before its first letter.
  SetMenuBarAttribute(menuBar, 4, ATTR_MENU_NAME, "PV 記錄");
  // The menu keeps the mnemonic it got from its first name: Alt+P still opens it.
  EXPECT_EQ(bar->actions()[1]->text(), QString::fromUtf8("&PV 記錄"));
  ASSERT_EQ(DiscardMenu(menuBar, 4), UIE_OK);
  // Polled for up to 5000 ms rather than checked once; with menu 4 gone, two top-level menus
  // remain.
  QTRY_COMPARE_WITH_TIMEOUT(bar->actions().size(), 2, 5000);
}

TEST_F(QtView, ValueSetInsideALongCallbackIsPaintedAtOnce) {
  auto* progress = widget<QDoubleSpinBox>(PAGE0_PROGRESS, page0);
  // The number is painted by the spin box's inner line edit, so that is the widget watched.
  auto* shown = progress->findChild<QLineEdit*>();
  ASSERT_NE(shown, nullptr);
  PaintWatch watch(shown);
  PaintWatch windowWatch(window->findChild<QWidget*>("panelCanvas"));

  struct Seen {
    // Starting at -1 tells apart a callback that never ran from a count of zero.
    int paintsBefore = -1, paintsAfter = -1, canvasBefore = -1, canvasAfter = -1;
    QString painted;
    bool timerRan = false;
    int commitsDuring = -1;
  } seen;
  bool queuedTimerRan = false;
  // Long_F runs this hook only on the commit of PAGE0_LONG, and only after the commit has been
  // recorded.
  g_onLong = [&](int, int) {
    seen.paintsBefore = watch.paints;
    // The paint count must rise between these two reads, so painting happens inside the call,
    // before the callback returns.
    SetCtrlVal(page0, PAGE0_PROGRESS, 42);
    seen.paintsAfter = watch.paints;
    seen.painted = watch.textAtPaint;
    // Drawing pending changes handles neither timers nor input meanwhile.
    QTimer::singleShot(0, [&] { queuedTimerRan = true; });
    // If handled now, this F4 would commit READ_ALL; commitsDuring must stay 0.
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier));
    seen.canvasBefore = windowWatch.paints;
    ProcessDrawEvents();
    seen.canvasAfter = windowWatch.paints;
    seen.timerRan = queuedTimerRan;
    seen.commitsDuring = CountOf(Commit(panel, READ_ALL));
  };
  QTest::mouseClick(widget(PAGE0_LONG, page0), Qt::LeftButton);

  EXPECT_GT(seen.paintsAfter, seen.paintsBefore) << "painted before the callback returned";
  EXPECT_EQ(seen.painted, "42");
  EXPECT_GT(seen.canvasAfter, seen.canvasBefore);
  EXPECT_FALSE(seen.timerRan);
  EXPECT_EQ(seen.commitsDuring, 0);
  // Held back, not lost: once the loop runs again both arrive.
  QTRY_VERIFY_WITH_TIMEOUT(queuedTimerRan, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(CountOf(Commit(panel, READ_ALL)), 1, 5000);
}

TEST_F(QtView, TimerTicksAgainOneIntervalAfterALongTickReturns) {
  std::vector<Clock::time_point> starts;
  std::vector<Clock::time_point> ends;
  // starts[i] and ends[i] bracket tick i, so each gap from ends[i-1] to starts[i] is the idle time
  // after a tick.
  g_onTick = [&](int, int) {
    starts.push_back(Clock::now());
    // The first tick works three intervals long, like a slow instrument.
    if (starts.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ends.push_back(Clock::now());
  };
  ASSERT_EQ(SetCtrlAttribute(panel, TIMER, ATTR_ENABLED, 1), UIE_OK);
  // Waits up to 10 s for three ticks: the long one plus two after it.
  QTRY_VERIFY_WITH_TIMEOUT(starts.size() >= 3, 10000);
  SetCtrlAttribute(panel, TIMER, ATTR_ENABLED, 0);
  // No backlog: the next tick waited a whole interval (50 ms) after the long one returned.
  EXPECT_GE(starts[1] - ends[0], std::chrono::milliseconds(49));
  // The 49 ms bound allows 1 ms of slack on the 50 ms interval for every gap, not just the first.
  for (std::size_t i = 1; i < starts.size(); ++i)
    EXPECT_GE(starts[i] - ends[i - 1], std::chrono::milliseconds(49));
}

TEST_F(QtView, NoTicksWhileAPopupIsOpen) {
  int ticksDuringPopup = -1;
  int referenceTicks = 0;
  QTimer reference;  // a plain Qt timer at the same rhythm shows that time did pass
  QObject::connect(&reference, &QTimer::timeout, [&] { ++referenceTicks; });
  // Closes the popup once the reference timer saw several of the UI timer's intervals go by.
  QTimer closer;
  // Polls every 10 ms and waits until a message box is modal and the reference timer has ticked 6
  // times, that is 300 ms or six 50 ms intervals. It then stores the UI tick count and closes the
  // box.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || referenceTicks < 6) return;
    ticksDuringPopup = CountEvents(EVENT_TIMER_TICK);
    box->accept();
  });
  g_onLong = [&](int, int) {
    // MessagePopup blocks until the closer accepts it, so the timer is enabled for that whole
    // time; no tick may be counted before the box closes.
    SetCtrlAttribute(panel, TIMER, ATTR_ENABLED, 1);
    reference.start(50);
    closer.start(10);
    MessagePopup("KT9M", "Read all OK");
  };
  QTest::mouseClick(widget(PAGE0_LONG, page0), Qt::LeftButton);
  closer.stop();
  EXPECT_EQ(ticksDuringPopup, 0);
  // Ticks resume once the popup is gone; the timer is then stopped so it stops appending events.
  QTRY_VERIFY_WITH_TIMEOUT(CountEvents(EVENT_TIMER_TICK) >= 1, 5000);
  SetCtrlAttribute(panel, TIMER, ATTR_ENABLED, 0);
}

TEST_F(QtView, RunUserInterfaceReturnsTheCodeGivenToQuit) {
  g_onPanel = [](int, int event, int) {
    if (event == EVENT_CLOSE) QuitUserInterface(7);
    return 0;
  };
  // A zero-delay shot fires only once RunUserInterface is running its loop, so the close and the
  // quit with 7 happen inside it.
  QTimer::singleShot(0, [this] { window->close(); });
  EXPECT_EQ(RunUserInterface(), 7);
  // Asked to quit before the loop runs (a start-up callback): the loop returns at once.
  QuitUserInterface(3);
  EXPECT_EQ(RunUserInterface(), 3);
}

TEST(QtViewKt9m, F4CommitsReadAllOnTheMainPanel) {
  const std::string file = std::string(KT9M_UI_DIR) + "/KT9M.uir";
  // The test is skipped when the panel file is absent from KT9M_UI_DIR.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " not written yet";
  ASSERT_EQ(InitUserInterface(0, nullptr), UIE_OK);
  // No fixture here. The first load only reads control 2's shortcut and callback name. The panel
  // is then reloaded with Ctrl_F registered under that name, so its clicks are recorded.
  ClearCallbackRegistry();
  int main = LoadPanel(0, file.c_str(), 1);
  ASSERT_GT(main, 0) << GetUILastErrorText();
  const ui::Control* readAll = ui::FindPanel(main)->find(2);
  ASSERT_NE(readAll, nullptr);
  EXPECT_EQ(readAll->shortcut, "F4");
  const std::string name = readAll->callbackName;
  DiscardPanel(main);

  const UICallbackEntry entry{name.c_str(), Ctrl_F, nullptr, nullptr};
  RegisterCallbacks(&entry, 1);
  g_events.clear();
  main = LoadPanel(0, file.c_str(), 1);
  ASSERT_GT(main, 0) << GetUILastErrorText();
  DisplayPanel(main);
  QWidget* window = ui::qtview::PanelWidget(main);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QTest::keyClick(window, Qt::Key_F4);
  EXPECT_EQ(CountOf(Commit(main, 2)), 1);
  DiscardPanel(main);
  // Resets the runtime as the fixture's TearDown does.
  ui::ResetRuntime();
}

}  // namespace
}  // namespace qttest
