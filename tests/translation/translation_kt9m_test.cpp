// The configurator's caption table and relabelling against the real main panel, headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../registry/work_folder.h"
#include "caption_snapshot.h"
#include "ctrl_access.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "main_panel.h"
#include "translation.h"
#include "ui.h"

namespace {

// How a caption is read back: Text reads the control's value, Label its label attribute, Menu and
// Item the menu-name or item-name attribute on a menu bar.
enum class As { Text, Label, Menu, Item };

// A row covers first..last; where it covers five channels, "%d" stands for the channel 1 to 5.
struct Row {
  // First and last are both inclusive, so a single-index row has first equal to last.
  int first;
  int last;
  As as;
  // Passed to snprintf as the format, with the 1-based position inside the row as the argument; a
  // row without "%d" ignores it.
  const char* en;
  const char* zh;
};

// The ranges add up to 99 distinct indices (0, 8, 23, 24, 28 to 43, 45 to 99, 115 to 128, 130 to
// 139), which the first test asserts. Gaps such as 44, 100 to 114 and 129 are indices the lookup
// must warn about.
const Row kRows[] = {
    {0, 0, As::Text, "5 channels Input Monitor & Alarm", "五組輸入多功能監測顯示警報器"},
    {8, 8, As::Text, "Alarm State", "警報狀態"},
    {23, 23, As::Label, "Read all (F4)", "讀取參數 (F4)"},
    {24, 24, As::Label, "Write all (F5)", "寫入參數 (F5)"},
    {28, 32, As::Label, "PVOF %d", "偏差 %d"},
    {33, 33, As::Label, "CHNO", "通道數量"},
    {34, 34, As::Label, "SCAT", "掃描時間"},
    {35, 35, As::Label, "LOCK", "鎖定"},
    {36, 36, As::Label, "A1FU", "A1功能"},
    {37, 37, As::Label, "A1MD", "A1模式"},
    {38, 38, As::Label, "A1HY", "A1遲滯"},
    {39, 43, As::Label, "A1S%d", "設定值%d"},
    {45, 45, As::Label, "A2FU", "A2功能"},
    {46, 46, As::Label, "A2MD", "A2模式"},
    {47, 47, As::Label, "A2HY", "A2遲滯"},
    {48, 52, As::Label, "A2S%d", "設定值%d"},
    {53, 53, As::Label, "ADDR", "位址"},
    {54, 54, As::Label, "BAUD", "鮑率"},
    {55, 55, As::Label, "RTU", "位元型態"},
    {56, 60, As::Label, "TYPE %d", "類型 %d"},
    {61, 65, As::Label, "UNIT %d", "單位 %d"},
    {66, 70, As::Label, "DP %d", "小數點 %d"},
    {71, 75, As::Label, "LNLO %d", "低點 %d"},
    {76, 80, As::Label, "LNHI %d", "高點 %d"},
    {81, 85, As::Label, "CUT %d", "限定 %d"},
    {86, 90, As::Label, "RSP %d", "寫PV %d"},
    {91, 91, As::Label, "Show input info. when booted", "開機畫面顯示輸入類型"},
    {92, 92, As::Label, "Alarm follow PV1 only (QZ)", "警報只跟著PV1 (QZ)"},
    {93, 93, As::Label, "LED 8", "燈號 8"},
    {94, 94, As::Label, "N.Hi\xE3\x80\x81N.Lo OPEN", "N.Hi\xE3\x80\x81N.Lo 開啟"},
    {95, 95, As::Label, "Initialize Paras", "初始化內部參數"},
    {96, 96, As::Label, "Commu. Error Flag", "通訊錯誤旗標"},
    {97, 97, As::Label, "CRC Error Flag", "CRC計算錯誤旗標"},
    {98, 98, As::Label, "I2C Interval(ms)", "間隔通訊時間(ms)"},
    {99, 99, As::Label, "I2C ADC Filt (0-9)", "ADC Cnt濾波參數(0-9)"},
    {115, 115, As::Menu, "File", "檔案"},
    {116, 116, As::Item, "Exit", "離開"},
    {117, 117, As::Menu, "PV", "PV顯示值"},
    {118, 118, As::Item, "PV log", "顯示值 存取"},
    {119, 119, As::Item, "Open PV logs", "開啟存取位置"},
    {120, 120, As::Menu, "ADC", "輸入AD值"},
    {121, 121, As::Item, "ADC Cnt log", "輸入AD值 存取"},
    {122, 122, As::Item, "Open_ADC_logs", "開啟存取位置"},
    {123, 123, As::Menu, "Setting", "設定"},
    {124, 124, As::Item, "Com Port", "串列埠"},
    {125, 125, As::Menu, "Language", "語言"},
    {126, 126, As::Item, "English", "英語"},
    {127, 127, As::Item, "Traditional chinese", "繁體中文"},
    {128, 128, As::Menu, "FW", "韌體版本"},
    {130, 130, As::Text, "PVOF", "偏差值設定"},
    {131, 131, As::Text, "Channels", "通道設定"},
    {132, 132, As::Text, "Communication", "通訊設定"},
    {133, 133, As::Text, "Alarm 1", "警報1設定"},
    {134, 134, As::Text, "Alarm 2", "警報2設定"},
    {135, 135, As::Text, "Input Setting", "輸入相關設定"},
    {136, 136, As::Text, "Linear Setting", "線性相關設定"},
    {137, 137, As::Text, "RSP", "通訊顯示值"},
    {138, 138, As::Text, "Special Setting inside", "內部特殊設定"},
    {139, 139, As::Text, "I2C between Main CPU & Sub CPU", "主CPU與子CPU通訊"},
};

// Indexed as [page][language], the opposite of kToggle, which is [language][state].
const char* const kTabNames[4][2] = {
    {"Channels & Alarm & COM", "通道、警報、通訊設定"},
    {"Input Setting", "輸入類型設定"},
    {"Special Setting", "特殊設定"},
    {"Calibration", "輸入校正"},
};
// Column 0 is compared with the toggle's on text and column 1 with its off text.
const char* const kToggle[2][2] = {{"Reading (F3)", "Monitor (F3)"}, {"讀取中 (F3)", "監控PV (F3)"}};

// One expanded table entry: a single index with its English text in text[0] and its Chinese text
// in text[1].
struct Caption {
  int index;
  As as;
  std::string text[2];
};

// Turns every row into one Caption per index, in table order.
std::vector<Caption> Expand()
{
  std::vector<Caption> out;
  for (const Row& row : kRows) {
    for (int i = row.first; i <= row.last; i++) {
      char en[64];
      char zh[64];
      // The 64-byte buffers would cut longer texts. For example, index 41 in row 39..43 gets
      // position 3, giving "A1S3" and "設定值3".
      std::snprintf(en, sizeof en, row.en, i - row.first + 1);
      std::snprintf(zh, sizeof zh, row.zh, i - row.first + 1);
      out.push_back({i, row.as, {en, zh}});
    }
  }
  return out;
}

std::string Shown(const Caption& c)
{
  int pair[2];
  // Maps the index to a pair: a panel and control for Text and Label, or a menu bar and menu or
  // item ID for Menu and Item.
  search_Handle_Ctrl(c.index, pair);
  // Starts empty, so a read that writes nothing compares as "".
  char text[256] = "";
  switch (c.as) {
    case As::Text: GetCtrlVal(pair[0], pair[1], text); break;
    case As::Label: GetCtrlAttribute(pair[0], pair[1], ATTR_LABEL_TEXT, text); break;
    case As::Menu: GetMenuBarAttribute(pair[0], pair[1], ATTR_MENU_NAME, text); break;
    case As::Item: GetMenuBarAttribute(pair[0], pair[1], ATTR_ITEM_NAME, text); break;
  }
  return text;
}

class TranslationKt9m : public ::testing::Test {
 protected:
  void SetUp() override
  {
    Register_KT9M_Callbacks();
    // A load result other than 1 stops the test and prints the runtime's last error text.
    ASSERT_EQ(Load_Main_Panel(), 1) << GetUILastErrorText();
  }
  // Drops every loaded panel, so each test starts from a fresh main panel.
  void TearDown() override { ui::ResetRuntime(); }

  // Checks every expanded caption, then the on and off texts of the monitor toggle (control 6),
  // then the four page labels of the tab control (control 5).
  void expectLanguage(int lang)
  {
    for (const Caption& c : Expand()) {
      SCOPED_TRACE("index " + std::to_string(c.index));
      EXPECT_EQ(Shown(c), c.text[lang]);
    }
    char text[256] = "";
    GetCtrlAttribute(gvPanel, 6, ATTR_ON_TEXT, text);
    EXPECT_STREQ(text, kToggle[lang][0]);
    GetCtrlAttribute(gvPanel, 6, ATTR_OFF_TEXT, text);
    EXPECT_STREQ(text, kToggle[lang][1]);
    for (int page = 0; page < 4; page++) {
      GetTabPageAttribute(gvPanel, 5, page, ATTR_LABEL_TEXT, text);
      EXPECT_STREQ(text, kTabNames[page][lang]) << "page " << page;
    }
  }

  WorkFolder folder_;
  // Collects the popups that the tests count. It is declared after folder_, so it is built after
  // the folder and destroyed before it.
  ui::HeadlessDriver driver_;
};

// Covers one index below and above the ends of the table as well. Each index must produce exactly
// one popup when it has no row and none when it has one.
TEST_F(TranslationKt9m, ExactlyTheTableIndicesHaveCaptions)
{
  std::set<int> rows;
  for (const Caption& c : Expand()) rows.insert(c.index);
  // Overlapping ranges would make this set smaller than 99.
  ASSERT_EQ(rows.size(), 99u);
  for (int index = -2; index <= 141; index++) {
    SCOPED_TRACE("index " + std::to_string(index));
    driver_.clearPopups();
    char text[kLangTextSize] = "";
    language_database(index, 1, text);
    EXPECT_EQ(driver_.popups().size(), rows.count(index) ? 0u : 1u);
  }
}

TEST_F(TranslationKt9m, ChinesePutsEveryCaptionTabAndToggleText)
{
  language_Trans(1);
  expectLanguage(1);
  EXPECT_TRUE(driver_.popups().empty());
}

// Switching back must restore the exact English bytes, not just something that looks similar.
TEST_F(TranslationKt9m, ChineseThenEnglishGivesEveryEnglishCaptionBackByteForByte)
{
  language_Trans(1);
  language_Trans(0);
  expectLanguage(0);
  EXPECT_TRUE(driver_.popups().empty());
}

// Builds the owners in the same "panel/control" and "menubarN/id" shapes that Owner_Of cuts from
// snapshot keys, so any change outside the table shows up by its key.
TEST_F(TranslationKt9m, RelabellingTouchesOnlyTheTableControlsTabsAndToggle)
{
  std::set<std::string> owners;
  for (const Caption& c : Expand()) {
    int pair[2];
    search_Handle_Ctrl(c.index, pair);
    const bool menu = c.as == As::Menu || c.as == As::Item;
    owners.insert((menu ? "menubar" : "") + std::to_string(pair[0]) + "/" + std::to_string(pair[1]));
  }
  owners.insert(std::to_string(gvPanel) + "/6");  // monitor toggle
  owners.insert(std::to_string(gvPanel) + "/5");  // tab control
  const auto before = Caption_Snapshot();
  language_Trans(1);
  const auto after = Caption_Snapshot();
  // Relabelling must neither add nor remove keys; before.at below would throw on a key that only
  // after has.
  ASSERT_EQ(before.size(), after.size());
  int changed = 0;
  for (const auto& [key, text] : after) {
    if (before.at(key) == text) continue;
    changed++;
    EXPECT_TRUE(owners.count(Owner_Of(key))) << key << " changed to " << text;
  }
  // 99 table captions, the two toggle texts and the four tab pages, each of which differs between
  // the languages.
  EXPECT_GE(changed, 99 + 2 + 4);
  // The alarm timer unit, the firmware version item and the calibration page keep their texts.
  for (const auto& [key, text] : before) {
    // The rfind(prefix, 0) == 0 test is a starts-with test: every key of the calibration panel
    // must keep its text.
    if (key.rfind(std::to_string(gvCali) + "/", 0) == 0) {
      EXPECT_EQ(after.at(key), text) << key;
    }
  }
}

// Records which control each change of the model touched, in order.
class RecordingDriver : public ui::HeadlessDriver {
 public:
  // Merges consecutive changes of the same control, so setting several attributes on one control
  // records one entry.
  void changed(int panel, int control, ui::Change) override
  {
    const std::pair<int, int> key{panel, control};
    if (order.empty() || order.back() != key) order.push_back(key);
  }
  // Never merged, so every menu or item rename records its own entry.
  void menuChanged(int menuBar) override { order.push_back({menuBar, 0}); }
  std::vector<std::pair<int, int>> order;
};

// A plain test, because it needs the recording driver in place of the fixture's driver.
TEST(TranslationKt9mOrder, CaptionsAreAppliedInTheirFixedOrder)
{
  WorkFolder folder;
  RecordingDriver driver;
  Register_KT9M_Callbacks();
  ASSERT_EQ(Load_Main_Panel(), 1) << GetUILastErrorText();
  // The order in which language_Trans is expected to touch the controls, not the table order: for
  // example, 8 after 24, and 53 to 55 before 36.
  std::vector<int> indices = {0, 19, 23, 24, 8};
  for (auto [first, last] : {std::pair{28, 35}, {53, 55}, {36, 43}, {45, 52}, {56, 99}}) {
    for (int i = first; i <= last; i++) indices.push_back(i);
  }
  std::vector<std::pair<int, int>> expected;
  for (int index : indices) {
    int pair[2];
    search_Handle_Ctrl(index, pair);
    expected.push_back({pair[0], pair[1]});
  }
  const int menuBar = gvMenu;
  // 14 is the 6 menu rows (115, 117, 120, 123, 125, 128) plus the 8 item rows.
  for (int k = 0; k < 14; k++) expected.push_back({menuBar, 0});  // 6 menus, then 8 items
  for (int index = 130; index <= 139; index++) {
    int pair[2];
    search_Handle_Ctrl(index, pair);
    expected.push_back({pair[0], pair[1]});
  }
  // Four consecutive page relabels on control 5 merge into this one entry.
  expected.push_back({gvPanel, 5});  // the four tab pages, one after the other
  // Throws away the changes recorded while the panel was loading.
  driver.order.clear();
  language_Trans(1);
  std::vector<std::pair<int, int>> seen;
  for (const auto& change : driver.order) {
    // Menu entries, with control 0, are kept even when repeated.
    if (!seen.empty() && seen.back() == change && change.second != 0) continue;
    seen.push_back(change);
  }
  EXPECT_EQ(seen, expected);
  // Needed here because there is no fixture TearDown.
  ui::ResetRuntime();
}

TEST_F(TranslationKt9m, UnknownLanguageChangesNothing)
{
  const auto before = Caption_Snapshot();
  // 2, -1 and 136 are all outside 0 and 1; each must leave every text as it was and raise no
  // popup.
  for (int lang : {2, -1, 136}) {
    language_Trans(lang);
    EXPECT_EQ(Caption_Snapshot(), before) << "language " << lang;
  }
  EXPECT_TRUE(driver_.popups().empty());
}

TEST_F(TranslationKt9m, LookupWithoutRowWarnsAndLeavesTheBuffer)
{
  // 44, 129 and 140 are gaps, 19 and 100 have no row, and -1 is below the table. Each must warn
  // once in both languages without writing.
  for (int index : {44, 129, 140, -1, 19, 100}) {
    for (int lang : {0, 1}) {
      SCOPED_TRACE("index " + std::to_string(index) + " language " + std::to_string(lang));
      driver_.clearPopups();
      char text[kLangTextSize] = "before";
      language_database(index, lang, text);
      EXPECT_STREQ(text, "before");
      ASSERT_EQ(driver_.popups().size(), 1u);
      EXPECT_EQ(driver_.popups()[0].title, "language_database() ");
      EXPECT_EQ(driver_.popups()[0].message, "unknown");
    }
  }
}

// The unknown language leaves the buffer without a popup. A valid lookup afterwards overwrites it,
// which shows the buffer was writable.
TEST_F(TranslationKt9m, LookupInUnknownLanguageLeavesTheBufferSilently)
{
  char text[kLangTextSize] = "before";
  language_database(0, 2, text);
  EXPECT_STREQ(text, "before");
  language_database(94, -1, text);
  EXPECT_STREQ(text, "before");
  EXPECT_TRUE(driver_.popups().empty());
  language_database(94, 0, text);
  // The escaped bytes in the table row must equal this literal byte for byte.
  EXPECT_STREQ(text, "N.Hi、N.Lo OPEN");
}

TEST_F(TranslationKt9m, TabNameLookupOutsideTheMainTabLeavesTheBufferSilently)
{
  // Each case has one field out of range: page 4 or -1, tab 4 or 6 instead of 5, or language 2.
  const struct {
    int tab, page, lang;
  } cases[] = {{5, 4, 0}, {4, 0, 0}, {5, -1, 1}, {6, 1, 1}, {5, 0, 2}};
  for (const auto& c : cases) {
    char text[kLangTextSize] = "before";
    Main_TAB_database(c.tab, c.page, c.lang, text);
    EXPECT_STREQ(text, "before") << c.tab << " " << c.page << " " << c.lang;
  }
  EXPECT_TRUE(driver_.popups().empty());
  char text[kLangTextSize] = "";
  // Page 1 in Chinese must equal kTabNames[1][1].
  Main_TAB_database(5, 1, 1, text);
  EXPECT_STREQ(text, "輸入類型設定");
}

}  // namespace
