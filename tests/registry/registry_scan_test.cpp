// The scanner's control registry and its panel callbacks against the real scanner panel, headless.
#include <gtest/gtest.h>

#include <string>

#include "ctrl_access.h"
#include "handles_scan.h"
#include "headless.h"
#include "model.h"
#include "scan_panel.h"
#include "ui.h"
#include "work_folder.h"

namespace {

// Menu, Item and CheckItem are checked against the panel's menu bar; every other kind is checked
// against a control on the panel itself through IsKind.
enum class Kind { Text, Button, ListBox, Tab, Numeric, Ring, Timer, Menu, Item, CheckItem };

// index is what the test passes to search_Handle_Ctrl, and id is the value it expects back in the
// second slot of the pair.
struct Expected {
  int index;
  int id;
  Kind kind;
};

// The scanner's control table, written out apart from the registry's own table.
constexpr Expected kTable[] = {
    {0, 12, Kind::Text},   {1, 5, Kind::Button},   {2, 6, Kind::ListBox}, {3, 9, Kind::Tab},
    {4, 7, Kind::Numeric}, {5, 2, Kind::Numeric},  {6, 3, Kind::Ring},    {7, 8, Kind::Ring},
    {8, 4, Kind::Button},  {9, 10, Kind::Text},    {10, 11, Kind::Timer}, {11, 2, Kind::Menu},
    {12, 3, Kind::Item},   {13, 4, Kind::Menu},    {14, 5, Kind::CheckItem},
    {15, 6, Kind::CheckItem},
};

// Text accepts either a text message or a string control. Tab also requires exactly two pages, and
// Timer also requires the timer to be disabled. The three menu kinds fall to default and return
// false, because the test never passes them here.
bool IsKind(const ui::Control& c, Kind kind)
{
  switch (kind) {
    case Kind::Text: return c.kind == CTRL_TEXT_MSG || c.kind == CTRL_STRING;
    case Kind::Button: return c.kind == CTRL_COMMAND_BUTTON;
    case Kind::ListBox: return c.kind == CTRL_LIST_BOX;
    case Kind::Tab: return c.kind == CTRL_TAB && c.pages.size() == 2;
    case Kind::Numeric: return c.kind == CTRL_NUMERIC;
    case Kind::Ring: return c.kind == CTRL_RING;
    case Kind::Timer: return c.kind == CTRL_TIMER && !c.enabled;
    default: return false;
  }
}

// The members are constructed before SetUp runs, so the panel files are already copied and bin/ is
// the working folder when Load_Commu_Panel reads them. TearDown resets the UI runtime before the
// members are destroyed.
class RegistryScan : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Register_Scan_Callbacks();
    ASSERT_EQ(Load_Commu_Panel(), 1) << GetUILastErrorText();
  }
  void TearDown() override { ui::ResetRuntime(); }

  // folder_ is declared first, so it is destroyed last: the working folder is restored and removed
  // only after the driver has gone.
  WorkFolder folder_;
  ui::HeadlessDriver driver_;
};

TEST_F(RegistryScan, EveryIndexNamesTheControlOfItsKind)
{
  for (const Expected& e : kTable) {
    SCOPED_TRACE("index " + std::to_string(e.index));
    int pair[2] = {0, 0};
    EXPECT_EQ(search_Handle_Ctrl(e.index, pair), 0);
    // Menu entries come back as the menu bar handle with an ID on that bar; panel controls come
    // back as gvCommu with a control ID.
    const bool onMenu = e.kind == Kind::Menu || e.kind == Kind::Item || e.kind == Kind::CheckItem;
    EXPECT_EQ(pair[0], onMenu ? GetPanelMenuBar(gvCommu) : gvCommu);
    EXPECT_EQ(pair[1], e.id);
    if (onMenu) {
      const ui::MenuBar* bar = ui::FindMenuBar(pair[0]);
      ASSERT_NE(bar, nullptr);
      // Menu and item IDs overlap across the table (index 11 is menu 2, index 12 is item 3), so
      // each kind is matched only against its own list. For items, the last item carrying the ID
      // decides found.
      bool found = false;
      for (const ui::Menu& menu : bar->menus) {
        if (e.kind == Kind::Menu && menu.id == e.id) found = true;
        for (const ui::MenuItem& item : menu.items) {
          if (item.id != e.id) continue;
          if (e.kind == Kind::Item) found = !item.separator;
          if (e.kind == Kind::CheckItem) found = item.checkable;
        }
      }
      EXPECT_TRUE(found) << "no menu entry of the expected kind with ID " << e.id;
    } else {
      const ui::Control* control = ui::FindPanel(pair[0])->find(e.id);
      ASSERT_NE(control, nullptr);
      EXPECT_TRUE(IsKind(*control, e.kind)) << "control " << e.id << " is of kind " << control->kind;
    }
  }
  // A clean pass over all sixteen valid indexes raises no popup and writes no error file.
  EXPECT_TRUE(driver_.popups().empty());
  EXPECT_FALSE(folder_.exists("Ctrl_Error.txt"));
}

// 16 is the first index past the table's range of 0 to 15.
TEST_F(RegistryScan, IndexWithoutEntryWarnsOnceAndLeavesOnlyTheLastInTheFile)
{
  int pair[2] = {0, 0};
  search_Handle_Ctrl(16, pair);
  EXPECT_EQ(pair[0], -1);
  EXPECT_EQ(pair[1], -1);
  ASSERT_EQ(driver_.popups().size(), 1u);
  EXPECT_EQ(driver_.popups()[0].title, "search_Handle_Ctrl() ");
  EXPECT_EQ(driver_.popups()[0].message, "unknown");
  EXPECT_EQ(folder_.read("Ctrl_Error.txt"), "16");

  // The file holds only "-1" afterwards, not "16-1": each unknown index replaces the file's
  // contents and adds one popup.
  search_Handle_Ctrl(-1, pair);
  EXPECT_EQ(driver_.popups().size(), 2u);
  EXPECT_EQ(folder_.read("Ctrl_Error.txt"), "-1");

  // The configurator's range means nothing here.
  search_Handle_Ctrl(139, pair);
  EXPECT_EQ(pair[0], -1);
  EXPECT_EQ(folder_.read("Ctrl_Error.txt"), "139");
}

TEST_F(RegistryScan, AccessorsReachTheScannerControls)
{
  // Index 5 is numeric control 2, so the value set here is read back from ID 2. Likewise ring
  // index 6 is ID 3, text index 9 is ID 10, and menu index 13 is menu 4 on gvMenu.
  Set_int_Value(5, 7);
  int id = 0;
  GetCtrlVal(gvCommu, 2, &id);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(Get_int_Value(5), 7);
  Set_Ring_Index(6, 4);
  EXPECT_EQ(Get_Ring_Index(6), 4);
  Set_String(9, "Close COM PORT");
  char text[256] = "";
  GetCtrlVal(gvCommu, 10, text);
  EXPECT_STREQ(text, "Close COM PORT");
  Set_Menubar_Attribute_TEXT(13, ATTR_MENU_NAME, "語言");
  GetMenuBarAttribute(gvMenu, 4, ATTR_MENU_NAME, text);
  EXPECT_STREQ(text, "語言");
  EXPECT_TRUE(driver_.popups().empty());
  // Index 16 has no entry, so each accessor returns 0 and raises one popup, which makes two in
  // all.
  EXPECT_EQ(Get_int_Value(16), 0);
  EXPECT_EQ(Get_Table_Ctrl_Cell_Attribute(16, 1, 1, ATTR_TEXT_COLOR), 0);
  EXPECT_EQ(driver_.popups().size(), 2u);
}

TEST_F(RegistryScan, CloseBoxDiscardsThePanelAndEndsTheLoop)
{
  // The handle is copied first, so that the lookup after closing uses the handle the panel was
  // loaded under.
  const int panel = gvCommu;
  driver_.close(panel);
  EXPECT_TRUE(driver_.quitRequested());
  EXPECT_EQ(ui::FindPanel(panel), nullptr);
}

TEST_F(RegistryScan, ExitItemDiscardsThePanelAndEndsTheLoop)
{
  const int panel = gvCommu;
  // Item 3 on the menu bar is the entry at index 12. Picking it must have the same effect as the
  // close box.
  driver_.pickMenu(gvMenu, 3);
  EXPECT_TRUE(driver_.quitRequested());
  EXPECT_EQ(ui::FindPanel(panel), nullptr);
}

TEST(RegistryScanLoad, MissingPanelFileIsReportedWithItsName)
{
  // With false, ui/ stays empty, so loading fails with a negative status and an error text that
  // names the missing file.
  WorkFolder folder(false);
  ui::HeadlessDriver driver;
  EXPECT_LT(Load_Commu_Panel(), 0);
  EXPECT_NE(std::string(GetUILastErrorText()).find("UART.uir"), std::string::npos)
      << GetUILastErrorText();
  // There is no fixture here, so the runtime is reset by hand.
  ui::ResetRuntime();
}

}  // namespace
