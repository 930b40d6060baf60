// Tooltips of the parameter pages' setting controls: register name and address in both languages,
// unit and range, and the reasons behind a dimmed control and a red frame.
#include <cstdio>
#include <set>
#include <string>

#include "ctrl_access.h"
#include "menu_commands.h"
#include "model.h"
#include "param_fixture.h"
#include "param_table.h"
#include "register_map.h"

namespace param_test {
namespace {

std::string Tip(int panel, int ctrl) {
  const ui::Panel* p = ui::FindPanel(panel);
  const ui::Control* c = p ? p->find(ctrl) : nullptr;
  return c ? c->tooltip : "<no control>";
}

std::string Tip_of(int index) {
  int pair[2] = {0, 0};
  search_Handle_Ctrl(index, pair);
  return Tip(pair[0], pair[1]);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Report name as shown on screen (the one Big5 mark among the names shown as UTF-8).
std::string Shown_name(int address) {
  char name[PARA_NAME_SIZE] = "";
  address_search_Paras_name(address, name);
  std::string s = name;
  if (std::size_t at = s.find("\xA1\x42"); at != std::string::npos) s.replace(at, 2, "、");
  return s;
}

class ParamTooltips : public ParamPages {};

TEST_F(ParamTooltips, EverySettingControlNamesItsRegisterInBothLanguages) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    // Every control whose commit writes a setting is a row of the table, and nothing else is.
    const std::set<std::string> writers = {"P1_Paras_Set_F", "P2_Paras_Set_F", "RSP_F", "P3_Paras_Set_F"};
    int onPages = 0;
    for (int page : {gvPage1, gvPage2, gvPage3})
      for (const ui::Control& c : ui::FindPanel(page)->controls) onPages += writers.count(c.callbackName) ? 1 : 0;
    EXPECT_EQ(onPages, Para_settings_count());

    struct Language {
      int menuItem;
      const char* registerWord;
      const char* rangeWord;
    };
    for (const Language& lang : {Language{MENU_ENGLISH, "Register", "Range"}, Language{MENU_CHINESE, "暫存器", "範圍"}}) {
      d.pickMenu(gvMenu, lang.menuItem);
      for (int i = 0; i < Para_settings_count(); i++) {
        const Para_setting s = Para_setting_at(i);
        char address[32];
        std::snprintf(address, sizeof address, "%s 0x%04X", lang.registerWord, s.address);
        const std::string tip = Tip_of(s.index);
        SCOPED_TRACE(std::to_string(s.index) + ": " + tip);
        EXPECT_TRUE(Has(tip, Shown_name(s.address)));
        EXPECT_TRUE(Has(tip, address));
        EXPECT_TRUE(Has(tip, lang.rangeWord));
      }
    }
    Close_and_quit();
  });
}

TEST_F(ParamTooltips, UnitAndRangeFollowTheChannel) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    // Instrument defaults: unit 1 (degrees C), one decimal.
    EXPECT_TRUE(Has(Tip_of(28), "Unit: °C")) << Tip_of(28);
    EXPECT_TRUE(Has(Tip_of(28), "Range: -3276.8 to 3276.7")) << Tip_of(28);
    EXPECT_TRUE(Has(Tip_of(33), "Range: 1 to 5")) << Tip_of(33);           // CHNO
    EXPECT_TRUE(Has(Tip_of(98), "Unit: ms")) << Tip_of(98);                // I2C interval
    EXPECT_TRUE(Has(Tip_of(56), "Range: one of ")) << Tip_of(56);          // TYPE 1, a ring
    // Two decimals on channel 1: its scaled controls take a hundredth.
    d.selectIndex(gvPage2, 42, 2);
    Tick(d);
    ASSERT_EQ(Documented(), "Write OK");
    EXPECT_TRUE(Has(Tip_of(39), "Range: -327.68 to 327.67")) << Tip_of(39);  // A1S1
    Close_and_quit();
  });
}

TEST_F(ParamTooltips, DimmedAndRedFramedControlsSayWhy) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    // Type 1 is a temperature type: the linear points and the RSP input of channel 1 are dimmed.
    d.selectIndex(gvPage2, 40, 1);
    Tick(d);
    ASSERT_EQ(Documented(), "Write OK");
    ASSERT_EQ(Attr(gvPage2, 11, ATTR_DIMMED), 1);
    EXPECT_TRUE(Has(Tip_of(71), "Dimmed: only for linear input types")) << Tip_of(71);
    EXPECT_TRUE(Has(Tip_of(86), "Dimmed: only for the RSP input type")) << Tip_of(86);
    EXPECT_FALSE(Has(Tip_of(28), "Dimmed")) << Tip_of(28);

    // An empty unit for a temperature type: framed red, and the tooltip says why, at once.
    d.selectIndex(gvPage2, 30, 0);
    ASSERT_EQ(Attr(gvPage2, 30, ATTR_FRAME_COLOR), UI_RED);
    EXPECT_TRUE(Has(Tip_of(61), "Red frame: a temperature input type takes only degrees C or F")) << Tip_of(61);
    Tick(d);

    d.pickMenu(gvMenu, MENU_CHINESE);
    EXPECT_TRUE(Has(Tip_of(71), "停用: 只用於線性輸入類型")) << Tip_of(71);
    EXPECT_TRUE(Has(Tip_of(61), "紅框: ")) << Tip_of(61);

    // A unit in degrees again clears the frame and its reason.
    d.selectIndex(gvPage2, 30, 1);
    Tick(d);
    EXPECT_EQ(Attr(gvPage2, 30, ATTR_FRAME_COLOR), UI_NEUTRAL);
    EXPECT_FALSE(Has(Tip_of(61), "紅框")) << Tip_of(61);
    Close_and_quit();
  });
}

}  // namespace
}  // namespace param_test
