// The scanner's caption table and relabelling against the real scanner panel, headless.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../registry/work_folder.h"
#include "caption_snapshot.h"
#include "commu_translation.h"
#include "ctrl_access.h"
#include "handles_scan.h"
#include "headless.h"
#include "scan_panel.h"
#include "ui.h"

namespace {

// The same four ways of reading a caption as in the configurator test.
enum class As { Text, Label, Menu, Item };

// Carries the control or menu ID directly, with no index-to-handle lookup.
struct Caption {
  int index;
  int id;  // on the scanner panel or its menu bar
  As as;
  const char* text[2];
};

// Indices 2, 3, 9 and 10 have no entry here; the lookup must warn for them.
constexpr Caption kCaptions[] = {
    {0, 12, As::Text, {"5 channels Input Monitor & Alarm", "五組輸入多功能監測顯示警報器"}},
    {1, 5, As::Label, {"Scan Com Port", "掃描可用COM"}},
    {4, 7, As::Label, {"COM", "連線COM"}},
    {5, 2, As::Label, {"ADDR", "位址"}},
    {6, 3, As::Label, {"BAUD", "鮑率"}},
    {7, 8, As::Label, {"RTU", "位元形態"}},
    {8, 4, As::Label, {"START (F5)", "開始 (F5)"}},
    {11, 2, As::Menu, {"File", "檔案"}},
    {12, 3, As::Item, {"Exit", "離開"}},
    {13, 4, As::Menu, {"Language", "語言"}},
    {14, 5, As::Item, {"English", "英語"}},
    {15, 6, As::Item, {"Traditional chinese", "繁體中文"}},
};
// Indexed as [page][language]: page 0 first, then page 1.
const char* const kPages[2][2] = {{"MAN", "手動"}, {"Auto", "自動"}};

// Controls are read from gvCommu and menus and items from gvMenu.
std::string Shown(const Caption& c)
{
  char text[256] = "";
  switch (c.as) {
    case As::Text: GetCtrlVal(gvCommu, c.id, text); break;
    case As::Label: GetCtrlAttribute(gvCommu, c.id, ATTR_LABEL_TEXT, text); break;
    case As::Menu: GetMenuBarAttribute(gvMenu, c.id, ATTR_MENU_NAME, text); break;
    case As::Item: GetMenuBarAttribute(gvMenu, c.id, ATTR_ITEM_NAME, text); break;
  }
  return text;
}

class TranslationScan : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Register_Scan_Callbacks();
    ASSERT_EQ(Load_Commu_Panel(), 1) << GetUILastErrorText();
  }
  void TearDown() override { ui::ResetRuntime(); }

  void expectLanguage(int lang)
  {
    for (const Caption& c : kCaptions) {
      SCOPED_TRACE("index " + std::to_string(c.index));
      EXPECT_EQ(Shown(c), c.text[lang]);
    }
    for (int page = 0; page < 2; page++) {
      char text[256] = "";
      GetTabPageAttribute(gvCommu, 9, page, ATTR_LABEL_TEXT, text);
      EXPECT_STREQ(text, kPages[page][lang]) << "page " << page;
    }
  }

  WorkFolder folder_;
  ui::HeadlessDriver driver_;
};

TEST_F(TranslationScan, ChinesePutsEveryCaptionAndPageName)
{
  language_Commu_Trans(1);
  expectLanguage(1);
  EXPECT_TRUE(driver_.popups().empty());
}

TEST_F(TranslationScan, ChineseThenEnglishGivesEveryEnglishCaptionBack)
{
  language_Commu_Trans(1);
  language_Commu_Trans(0);
  expectLanguage(0);
  EXPECT_TRUE(driver_.popups().empty());
}

// Control 9 holds both page names. It starts the set because no caption names it.
TEST_F(TranslationScan, RelabellingTouchesOnlyCaptionedControls)
{
  std::set<std::string> owners = {std::to_string(gvCommu) + "/9"};  // scan-type tab pages
  for (const Caption& c : kCaptions) {
    const bool menu = c.as == As::Menu || c.as == As::Item;
    owners.insert(menu ? "menubar" + std::to_string(gvMenu) + "/" + std::to_string(c.id)
                       : std::to_string(gvCommu) + "/" + std::to_string(c.id));
  }
  const auto before = Caption_Snapshot();
  language_Commu_Trans(1);
  int changed = 0;
  for (const auto& [key, text] : Caption_Snapshot()) {
    if (before.at(key) == text) continue;
    changed++;
    EXPECT_TRUE(owners.count(Owner_Of(key))) << key << " changed to " << text;
  }
  // The 12 captions plus the 2 page names.
  EXPECT_GE(changed, 12 + 2);
}

class RecordingDriver : public ui::HeadlessDriver {
 public:
  void changed(int panel, int control, ui::Change) override
  {
    const std::pair<int, int> key{panel, control};
    if (order.empty() || order.back() != key) order.push_back(key);
  }
  void menuChanged(int menuBar) override { order.push_back({menuBar, 0}); }
  std::vector<std::pair<int, int>> order;
};

// The order is compared raw, without a second merging pass, so both page renames on control 9 must
// be adjacent to show up as one entry.
TEST(TranslationScanOrder, CaptionsAreAppliedInTheirFixedOrder)
{
  WorkFolder folder;
  RecordingDriver driver;
  Register_Scan_Callbacks();
  ASSERT_EQ(Load_Commu_Panel(), 1) << GetUILastErrorText();
  const int p = gvCommu;
  const int m = gvMenu;
  // Title, refresh button, both scan-type pages, COM, ADDR, BAUD, RTU, START, 2 menus, 3 items.
  const std::vector<std::pair<int, int>> expected = {
      {p, 12}, {p, 5}, {p, 9}, {p, 7}, {p, 2}, {p, 3}, {p, 8}, {p, 4},
      {m, 0},  {m, 0}, {m, 0}, {m, 0}, {m, 0}};
  // Throws away the changes recorded while the panel was loading.
  driver.order.clear();
  language_Commu_Trans(1);
  EXPECT_EQ(driver.order, expected);
  ui::ResetRuntime();
}

// A whole relabel and a single lookup in an unknown language must both change nothing and raise no
// popup.
TEST_F(TranslationScan, UnknownLanguageChangesNothing)
{
  const auto before = Caption_Snapshot();
  language_Commu_Trans(2);
  language_Commu_Trans(-1);
  EXPECT_EQ(Caption_Snapshot(), before);
  char text[kCommuTextSize] = "before";
  language_Commu_database(8, 2, text);
  EXPECT_STREQ(text, "before");
  EXPECT_TRUE(driver_.popups().empty());
}

TEST_F(TranslationScan, IndicesWithoutCaptionWarnAndLeaveTheBuffer)
{
  // 16 is one past the last index, 15, and -1 is below 0.
  for (int index : {2, 3, 9, 10, 16, -1}) {
    for (int lang : {0, 1}) {
      SCOPED_TRACE("index " + std::to_string(index) + " language " + std::to_string(lang));
      driver_.clearPopups();
      char text[kCommuTextSize] = "before";
      language_Commu_database(index, lang, text);
      EXPECT_STREQ(text, "before");
      ASSERT_EQ(driver_.popups().size(), 1u);
      EXPECT_EQ(driver_.popups()[0].title, "language_database() ");
      EXPECT_EQ(driver_.popups()[0].message, "unknown");
    }
  }
  char text[kCommuTextSize] = "";
  // A valid index writes into the same kind of buffer.
  language_Commu_database(7, 1, text);
  EXPECT_STREQ(text, "位元形態");
}

}  // namespace
