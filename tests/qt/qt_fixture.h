// Shared fixture of the Qt view tests: the test panel loaded and shown, every callback recorded.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "model.h"
#include "qt_view.h"
#include "ui.h"

namespace qttest {

// Control IDs of tests/qt/data/view_test.uir (main panel, then the pages of tab control 9).
enum MainControl {
  // These values must equal the control IDs in the .uir file. Page controls reuse 1, and the panel
  // handle passed to widget() tells them apart.
  PV1 = 1,
  READ_ALL = 2,
  MONITOR = 3,
  LED_AL1 = 4,
  LED_AL2 = 5,
  BAUD = 6,
  STATUS = 7,
  UNIT = 8,
  TABS = 9,
  TIMER = 10,
  PORTS = 11,
  GROUP = 12,
  TABLE = 13,
  ADDR = 14,
  TITLE = 15,
  NAME = 16,
  BAR = 17,
};
enum PageControl { PAGE0_PROGRESS = 1, PAGE0_LONG = 2, PAGE1_LOG = 1 };

// One record per callback call. The defaulted == compares every field, so data1 and data2 must
// match exactly; for menu picks, control holds the item and event holds the menu bar.
struct Event {
  enum Source { Control, Panel, Menu } source;
  int panel = 0;
  int control = 0;  // menu item for menu picks
  int event = 0;    // menu bar for menu picks
  int data1 = 0;
  int data2 = 0;
  bool operator==(const Event&) const = default;
};

// Inline variables give every test file one shared log and one set of hooks. SetUp clears the log,
// and TearDown clears the hooks.
inline std::vector<Event> g_events;
// Optional behaviour of the callbacks, set by a test and cleared by the fixture.
inline std::function<void(int panel, int control)> g_onLong;
inline std::function<void(int panel, int control)> g_onTick;
inline std::function<int(int panel, int event, int data1)> g_onPanel;

inline int Ctrl_F(int panel, int control, int event, void*, int d1, int d2) {
  g_events.push_back({Event::Control, panel, control, event, d1, d2});
  return 0;
}
inline int Tab_F(int panel, int control, int event, void*, int d1, int d2) {
  g_events.push_back({Event::Control, panel, control, event, d1, d2});
  return 0;
}
inline int Long_F(int panel, int control, int event, void*, int d1, int d2) {
  g_events.push_back({Event::Control, panel, control, event, d1, d2});
  // The commit is recorded before the hook runs, so a hook that counts commits includes its own.
  if (event == EVENT_COMMIT && g_onLong) g_onLong(panel, control);
  return 0;
}
inline int Timer_F(int panel, int control, int event, void*, int d1, int d2) {
  g_events.push_back({Event::Control, panel, control, event, d1, d2});
  if (event == EVENT_TIMER_TICK && g_onTick) g_onTick(panel, control);
  return 0;
}
inline int Panel_F(int panel, int event, void*, int d1, int d2) {
  g_events.push_back({Event::Panel, panel, 0, event, d1, d2});
  // The panel callback's return value is the hook's, or 0 when no hook is set.
  return g_onPanel ? g_onPanel(panel, event, d1) : 0;
}
inline void Menu_F(int menuBar, int item, void*, int panel) {
  g_events.push_back({Event::Menu, panel, item, menuBar, 0, 0});
}

// Each entry pairs a name with a function in exactly one of three slots: control, panel or menu.
inline const UICallbackEntry Callbacks[] = {
    {"Ctrl_F", Ctrl_F, nullptr, nullptr},   {"Tab_F", Tab_F, nullptr, nullptr},
    {"Long_F", Long_F, nullptr, nullptr},   {"Timer_F", Timer_F, nullptr, nullptr},
    {"Panel_F", nullptr, Panel_F, nullptr}, {"Menu_F", nullptr, nullptr, Menu_F},
};

inline std::string DataFile(const char* name) { return std::string(KT9M_QT_TEST_DATA) + "/" + name; }

inline int CountOf(const Event& wanted) {
  int n = 0;
  for (const Event& e : g_events) n += e == wanted ? 1 : 0;
  return n;
}

inline int CountEvents(int event) {
  int n = 0;
  // Menu records are skipped because their event field holds a menu bar handle, not an event code.
  for (const Event& e : g_events) n += (e.source != Event::Menu && e.event == event) ? 1 : 0;
  return n;
}

// The colour the user sees at a point of a widget, as painted now.
inline QColor PixelAt(QWidget* widget, QPoint point) {
  // grab() works in device pixels, so the point is scaled: at a ratio of 2, point (10, 10) reads
  // pixel (20, 20).
  return widget->grab().toImage().pixelColor(point * widget->devicePixelRatioF());
}

class QtView : public ::testing::Test {
 public:
  // Callbacks are registered before LoadPanel so the loaded panel can bind to them. A failed
  // ASSERT here ends the test before its body runs.
  void SetUp() override {
    ASSERT_EQ(InitUserInterface(0, nullptr), UIE_OK);
    ClearCallbackRegistry();
    RegisterCallbacks(Callbacks, std::size(Callbacks));
    g_events.clear();
    panel = LoadPanel(0, DataFile("view_test.uir").c_str(), 1);
    ASSERT_GT(panel, 0) << GetUILastErrorText();
    ASSERT_EQ(GetPanelHandleFromTabPage(panel, TABS, 0, &page0), UIE_OK);
    ASSERT_EQ(GetPanelHandleFromTabPage(panel, TABS, 1, &page1), UIE_OK);
    ASSERT_EQ(DisplayPanel(panel), UIE_OK);
    window = ui::qtview::PanelWidget(panel);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }

  void TearDown() override {
    // Hooks capture a finished test's locals, so they are cleared. The panel is discarded only if
    // it still exists, since a test may have discarded it already.
    g_onLong = nullptr;
    g_onTick = nullptr;
    g_onPanel = nullptr;
    if (ui::FindPanel(panel)) DiscardPanel(panel);
    ui::ResetRuntime();
  }

  // A control of the wrong type makes dynamic_cast return null; the EXPECT flags it but the test
  // goes on. An onPanel of 0 selects the main panel.
  template <typename T = QWidget>
  T* widget(int control, int onPanel = 0) {
    auto* w = dynamic_cast<T*>(ui::qtview::ControlWidget(onPanel ? onPanel : panel, control));
    EXPECT_NE(w, nullptr) << "control " << control;
    return w;
  }

  int panel = 0;
  int page0 = 0;
  int page1 = 0;
  QWidget* window = nullptr;
};

}  // namespace qttest
