// Menu bars (names, check marks, removing a menu) and tab pages (labels, visibility, active page).
#include "ui_fixture.h"

namespace uitest {
namespace {

class UiMenusTabs : public UiTest {
 protected:
  void SetUp() override
  {
    UiTest::SetUp();
    loadMain();
  }
};

TEST_F(UiMenusTabs, CheckMarksAndNamesOfMenusAndItems)
{
  int checked = -1;
  ASSERT_EQ(GetMenuBarAttribute(menuBar, ITEM_PV_LOG, ATTR_CHECKED, &checked), UIE_OK);
  EXPECT_EQ(checked, 0);
  // The program inverts the mark itself; picking the item does not.
  driver.pickMenu(menuBar, ITEM_PV_LOG);
  GetMenuBarAttribute(menuBar, ITEM_PV_LOG, ATTR_CHECKED, &checked);
  EXPECT_EQ(checked, 0);
  ASSERT_EQ(SetMenuBarAttribute(menuBar, ITEM_PV_LOG, ATTR_CHECKED, 1), UIE_OK);
  GetMenuBarAttribute(menuBar, ITEM_PV_LOG, ATTR_CHECKED, &checked);
  EXPECT_EQ(checked, 1);

  ASSERT_EQ(SetMenuBarAttribute(menuBar, MENU_FILE, ATTR_MENU_NAME, "檔案"), UIE_OK);
  ASSERT_EQ(SetMenuBarAttribute(menuBar, ITEM_EXIT, ATTR_ITEM_NAME, "離開"), UIE_OK);
  char name[256];
  GetMenuBarAttribute(menuBar, MENU_FILE, ATTR_MENU_NAME, name);
  EXPECT_STREQ(name, "檔案");
  GetMenuBarAttribute(menuBar, ITEM_EXIT, ATTR_ITEM_NAME, name);
  EXPECT_STREQ(name, "離開");

  EXPECT_EQ(SetMenuBarAttribute(menuBar, MENU_FILE, ATTR_CHECKED, 1), UIE_BAD_ATTRIBUTE);
  EXPECT_EQ(SetMenuBarAttribute(menuBar, ITEM_EXIT, ATTR_MENU_NAME, "x"), UIE_BAD_ATTRIBUTE);
  EXPECT_EQ(SetMenuBarAttribute(menuBar, 99, ATTR_CHECKED, 1), UIE_BAD_CONTROL);
  EXPECT_EQ(SetMenuBarAttribute(panel + 100, ITEM_EXIT, ATTR_CHECKED, 1), UIE_BAD_PANEL);
}

TEST_F(UiMenusTabs, DiscardMenuRemovesTheMenuWithItsItems)
{
  ASSERT_EQ(DiscardMenu(menuBar, MENU_ADC), UIE_OK);
  const ui::MenuBar* bar = ui::FindMenuBar(menuBar);
  ASSERT_EQ(bar->menus.size(), 2u);
  EXPECT_EQ(bar->menus[1].id, MENU_LOG);
  int checked = 0;
  EXPECT_EQ(GetMenuBarAttribute(menuBar, ITEM_ADC_LOG, ATTR_CHECKED, &checked), UIE_BAD_CONTROL);
  driver.pickMenu(menuBar, ITEM_ADC_LOG);  // gone: nothing to pick
  EXPECT_TRUE(callsOf("menu").empty());
  EXPECT_EQ(DiscardMenu(menuBar, ITEM_PV_LOG), UIE_BAD_CONTROL);  // an item, not a menu
  EXPECT_EQ(DiscardSubMenu(menuBar, MENU_LOG), UIE_OK);
  EXPECT_EQ(ui::FindMenuBar(menuBar)->menus.size(), 1u);
}

TEST_F(UiMenusTabs, TabPagesAreChildPanelsWithTheirOwnControls)
{
  const int page0 = page(0);
  const int page1 = page(1);
  EXPECT_NE(page0, page1);
  // Control 20 is a numeric on page 0 and a ring on page 1.
  ASSERT_EQ(SetCtrlVal(page0, PAGE_NUMERIC, 3.0), UIE_OK);
  ASSERT_EQ(SetCtrlVal(page1, PAGE_RING, 0), UIE_OK);
  int index = -1;
  GetCtrlIndex(page1, PAGE_RING, &index);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(GetCtrlIndex(page0, PAGE_NUMERIC, &index), UIE_BAD_CONTROL);

  int handle = 0;
  EXPECT_EQ(GetPanelHandleFromTabPage(panel, TAB, 4, &handle), UIE_BAD_VALUE);
  EXPECT_EQ(GetPanelHandleFromTabPage(panel, RING, 0, &handle), UIE_BAD_CONTROL);
  int pages = 0;
  GetCtrlAttribute(panel, TAB, ATTR_NUM_PAGES, &pages);
  EXPECT_EQ(pages, 4);

  // The character set goes to the pages too: they show the same language.
  ASSERT_EQ(SetPanelCharacterSet(panel, CHARSET_BIG5), UIE_OK);
  int charset = 0;
  GetPanelAttribute(page1, ATTR_CHARACTER_SET, &charset);
  EXPECT_EQ(charset, CHARSET_BIG5);
}

TEST_F(UiMenusTabs, PageLabelsVisibilityAndTheActivePage)
{
  ASSERT_EQ(SetTabPageAttribute(panel, TAB, 3, ATTR_LABEL_TEXT, "校正"), UIE_OK);
  char label[256];
  GetTabPageAttribute(panel, TAB, 3, ATTR_LABEL_TEXT, label);
  EXPECT_STREQ(label, "校正");
  int visible = 1;
  GetTabPageAttribute(panel, TAB, 2, ATTR_VISIBLE, &visible);
  EXPECT_EQ(visible, 0);

  ASSERT_EQ(SetCtrlAttribute(panel, TAB, ATTR_ACTIVE_TAB_PAGE, 3), UIE_OK);
  int active = -1;
  GetCtrlAttribute(panel, TAB, ATTR_ACTIVE_TAB_PAGE, &active);
  EXPECT_EQ(active, 3);
  EXPECT_EQ(SetCtrlAttribute(panel, TAB, ATTR_ACTIVE_TAB_PAGE, 4), UIE_BAD_VALUE);
  EXPECT_TRUE(callsOf("ctrl").empty());  // set by the program: no tab-change event

  // Hiding the page on show moves the view to the first page still visible.
  SetTabPageAttribute(panel, TAB, 0, ATTR_VISIBLE, 0);
  ASSERT_EQ(SetTabPageAttribute(panel, TAB, 3, ATTR_VISIBLE, 0), UIE_OK);
  GetCtrlAttribute(panel, TAB, ATTR_ACTIVE_TAB_PAGE, &active);
  EXPECT_EQ(active, 1);
  EXPECT_EQ(SetTabPageAttribute(panel, TAB, 1, ATTR_PRECISION, 0), UIE_BAD_ATTRIBUTE);
}

}  // namespace
}  // namespace uitest
