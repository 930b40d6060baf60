// ui/UART.uir loaded by the run-time: the scanner panel's controls, menu bar and START key.
#include <string>

#include <gtest/gtest.h>

#include "expected_panels.h"
#include "kind_match.h"
#include "panel_fixture.h"

namespace panels_test {
namespace {

// Each test starts from a fresh run-time with UART.uir loaded. A failed load stops SetUp and fails
// the test.
class PanelsUart : public PanelFile {
 protected:
  void SetUp() override
  {
    PanelFile::SetUp();
    panel_ = Load("UART.uir");
    ASSERT_GT(panel_, 0);
  }

  int panel_ = -1;
};

TEST_F(PanelsUart, ControlsTwoToTwelveExistWithTheirKindsAndCallbacks)
{
  // The scanner file has one panel, so every entry's Where is ignored.
  ExpectControls(std::begin(kScannerControls), std::end(kScannerControls), [this](Where) { return panel_; });
  const ui::Panel* p = ui::FindPanel(panel_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->callbackName, "Commu_F");
}

TEST_F(PanelsUart, StartStateOfTheScannerControls)
{
  // The device ID starts at 1 (the instrument's factory address); the port list fills at start-up.
  int id = 0;
  ASSERT_EQ(GetCtrlVal(panel_, 2, &id), 0);
  EXPECT_EQ(id, 1);
  int count = -1;
  ASSERT_EQ(GetNumListItems(panel_, 6, &count), 0);
  // The port list control 6 is empty at load and is filled only at start-up.
  EXPECT_EQ(count, 0);

  const ui::Control* baud = Ctrl(panel_, 3);
  const ui::Control* rtu = Ctrl(panel_, 8);
  ASSERT_NE(baud, nullptr);
  ASSERT_NE(rtu, nullptr);
  const char* bauds[] = {"9600", "19200", "38400", "57600", "115200"};
  const char* frames[] = {"N81", "N82", "O81", "E81"};
  ASSERT_EQ(baud->items.size(), 5u);
  ASSERT_EQ(rtu->items.size(), 4u);
  // Ring values equal item positions, so index 0 is 9600 baud and N81.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(baud->items[i].label, bauds[i]);
    EXPECT_EQ(baud->items[i].value, i);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rtu->items[i].label, frames[i]);
    EXPECT_EQ(rtu->items[i].value, i);
  }

  const ui::Control* tab = Ctrl(panel_, 9);
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->pages.size(), 2u);
  EXPECT_EQ(tab->pages[0].label, "MAN");
  EXPECT_EQ(tab->pages[1].label, "Auto");
  // The MAN page is active at load.
  EXPECT_EQ(tab->activePage, 0);

  const ui::Control* timer = Ctrl(panel_, 11);
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->enabled);
}

TEST_F(PanelsUart, MenuBarHasFileLanguageAndToolsWithCheckMarksClear)
{
  const ui::MenuBar* bar = ui::FindMenuBar(GetPanelMenuBar(panel_));
  ASSERT_NE(bar, nullptr);
  // The documented File and Language menus, then Tools with the survey of the line.
  ASSERT_EQ(bar->menus.size(), 3u);
  EXPECT_EQ(bar->menus[2].id, 7);
  EXPECT_EQ(bar->menus[2].name, "Tools");
  ASSERT_EQ(bar->menus[2].items.size(), 1u);
  EXPECT_EQ(bar->menus[2].items[0].id, 8);
  EXPECT_EQ(bar->menus[2].items[0].callbackName, "Scan_Survey_F");
  for (const auto& e : kScannerMenu) {
    SCOPED_TRACE("logical index " + std::to_string(e.index) + ", menu bar ID " + std::to_string(e.id));
    const ui::Menu* menu = nullptr;
    const ui::MenuItem* item = nullptr;
    for (const auto& m : bar->menus) {
      if (m.id == e.id) menu = &m;
      for (const auto& i : m.items) {
        // An item counts only inside the menu named by menuId, so the same id in another menu does
        // not match. A menuId of 0 marks an entry that is a menu itself.
        if (i.id == e.id && m.id == e.menuId) item = &i;
      }
    }
    if (e.menuId == 0) {
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(menu->name, e.name);
      continue;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name, e.name);
    EXPECT_EQ(item->checkable, e.checkable);
    // Reads the model's checked flag directly rather than through GetMenuBarAttribute.
    EXPECT_FALSE(item->checked);
    EXPECT_EQ(item->callbackName, e.callback);
  }
}

TEST_F(PanelsUart, F5PressesStartAndNoOtherKeyCommitsAControl)
{
  driver_->pressKey(panel_, KEY_F5);
  auto calls = Commits();
  // F5 yields exactly one commit, so no other control is also committed by the key.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "Into_form_F");
  EXPECT_EQ(calls[0].control, 4);
  EXPECT_EQ(calls[0].event, EVENT_COMMIT);

  // The key still reaches the panel callback, which stops a search on Escape.
  Calls().clear();
  driver_->pressKey(panel_, KEY_ESC);
  driver_->pressKey(panel_, KEY_F3);
  driver_->pressKey(panel_, KEY_F4);
  EXPECT_TRUE(Commits().empty());
  // Each key reaches the panel callback exactly once, and none of them commits a control.
  ASSERT_EQ(Calls().size(), 3u);
  for (const auto& call : Calls()) {
    EXPECT_EQ(call.name, "Commu_F");
    EXPECT_EQ(call.event, EVENT_KEYPRESS);
  }
  EXPECT_EQ(Calls()[0].panel, panel_);
}

}  // namespace
}  // namespace panels_test
