// ui/KT9M.uir loaded by the run-time: every control, page, ring and menu item the configurator uses.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_panels.h"
#include "kind_match.h"
#include "panel_fixture.h"

namespace panels_test {
namespace {

class PanelsKt9m : public PanelFile {
 protected:
  void SetUp() override
  {
    PanelFile::SetUp();
    main_ = Load("KT9M.uir");
    ASSERT_GT(main_, 0);
    for (int i = 0; i < 4; ++i) pages_[i] = Page(main_, 5, i);
  }

  int PlaceOf(Where where) const { return where == kMain ? main_ : pages_[where]; }

  const ui::Control& At(Where where, int id) const
  {
    const ui::Control* c = Ctrl(PlaceOf(where), id);
    if (c == nullptr) {
      ADD_FAILURE() << "no control " << id << " on page " << where;
      static const ui::Control none;
      return none;
    }
    return *c;
  }

  int main_ = -1;
  std::array<int, 4> pages_{-1, -1, -1, -1};
};

TEST_F(PanelsKt9m, EveryRegistryControlExistsWithItsKindAndCallback)
{
  ExpectControls(std::begin(kRegistryControls), std::end(kRegistryControls),
                 [this](Where w) { return PlaceOf(w); });
}

// What the user must always see sits in the window's bottom strip, outside the scrolled panel:
// the failure banner (hidden until something fails), the link line, the monitor and parameter
// status lines, in that order.
TEST_F(PanelsKt9m, StatusLinesAndBannerStandInTheBottomStrip)
{
  const int order[] = {48, 47, 22, 25};
  int above = -1;
  for (int id : order) {
    SCOPED_TRACE(id);
    const ui::Control& c = At(kMain, id);
    EXPECT_EQ(c.kind, CTRL_TEXT_MSG);
    EXPECT_TRUE(c.docked);
    EXPECT_GT(c.geometry.top, above);
    above = c.geometry.top;
  }
  EXPECT_FALSE(At(kMain, 48).visible);
  EXPECT_NE(At(kMain, 48).backgroundColor, UI_TRANSPARENT);
  for (int id : {47, 22, 25}) EXPECT_TRUE(At(kMain, id).visible) << id;
}

TEST_F(PanelsKt9m, CalibrationControlsOfTheReadmeExistInTheirStartState)
{
  ExpectControls(std::begin(kCalibrationControls), std::end(kCalibrationControls),
                 [this](Where w) { return PlaceOf(w); });

  // ADC reading is off at load, so the calibration buttons start dimmed.
  for (int id = 72; id <= 81; ++id) EXPECT_TRUE(At(kPage3, id).dimmed) << "button " << id;
  // Manual mode at load: the offset input and the Tr read toggle show, the automatic pair hides.
  EXPECT_EQ(At(kPage3, 93).state, 0);
  EXPECT_FALSE(At(kPage3, 94).visible);
  EXPECT_FALSE(At(kPage3, 95).visible);
  EXPECT_TRUE(At(kPage3, 97).visible);
  EXPECT_TRUE(At(kPage3, 98).visible);
  for (int id : {2, 95, 98}) EXPECT_EQ(At(kPage3, id).state, 0) << "toggle " << id;

  // Each reference value input carries its own precision: it scales the value written.
  const std::array<std::pair<int, int>, 6> precisions{{{82, 2}, {83, 2}, {84, 1}, {85, 1}, {86, 1}, {87, 1}}};
  for (auto [id, precision] : precisions) EXPECT_EQ(At(kPage3, id).precision, precision) << "input " << id;

  for (int id : {8, 88, 89, 90, 91, 92, 103}) EXPECT_EQ(At(kPage3, id).text, "---") << "text " << id;
}

TEST_F(PanelsKt9m, TabControlHoldsTheFourPagesInOrder)
{
  const ui::Control& tab = At(kMain, 5);
  ASSERT_EQ(tab.pages.size(), 4u);
  const char* names[] = {"Channels & Alarm & COM", "Input Setting", "Special Setting", "Calibration"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tab.pages[i].label, names[i]);
    EXPECT_TRUE(tab.pages[i].visible);
    EXPECT_EQ(tab.pages[i].panel, pages_[i]);
    const ui::Panel* page = ui::FindPanel(pages_[i]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parent, main_);
  }
  int active = -1;
  ASSERT_EQ(GetCtrlAttribute(main_, 5, ATTR_ACTIVE_TAB_PAGE, &active), 0);
  EXPECT_EQ(active, 0);
}

TEST_F(PanelsKt9m, MenuBarHasEveryMenuAndItemWithCheckMarksClear)
{
  const ui::MenuBar* bar = ui::FindMenuBar(GetPanelMenuBar(main_));
  ASSERT_NE(bar, nullptr);
  for (const auto& e : kKt9mMenu) {
    SCOPED_TRACE("logical index " + std::to_string(e.index) + ", menu bar ID " + std::to_string(e.id));
    const ui::Menu* menu = nullptr;
    const ui::MenuItem* item = nullptr;
    for (const auto& m : bar->menus) {
      if (m.id == e.id) menu = &m;
      for (const auto& i : m.items) {
        if (i.id == e.id && m.id == e.menuId) item = &i;
      }
    }
    if (e.menuId == 0) {
      ASSERT_NE(menu, nullptr) << "no such menu";
      EXPECT_EQ(menu->name, e.name);
      continue;
    }
    ASSERT_NE(item, nullptr) << "no such item in menu " << e.menuId;
    if (e.name != nullptr) {
      EXPECT_EQ(item->name, e.name);
    }
    EXPECT_FALSE(item->name.empty());
    EXPECT_EQ(item->checkable, e.checkable);
    EXPECT_EQ(item->callbackName, e.callback);
    int checked = -1;
    ASSERT_EQ(GetMenuBarAttribute(bar->handle, e.id, ATTR_CHECKED, &checked), 0);
    // Start-up marks the language it reads; both marks start clear so only that one shows.
    EXPECT_EQ(checked, 0);
  }
}

struct RingCase {
  Where where;
  std::vector<int> ids;
  std::vector<const char*> labels;  // empty: labels not fixed, only the count and values
  std::size_t count;
};

TEST_F(PanelsKt9m, RingsHoldTheirItemsAndValues)
{
  const std::vector<RingCase> cases = {
      {kPage1, {30, 29, 28, 26, 25}, {"None", "°C", "°F", "%", "RH", "%RH", "ppm", " "}, 8},
      {kPage1, {40, 35, 34, 33, 32}, {}, 7},
      {kPage3, {61, 60, 59, 58, 57}, {}, 7},
      {kPage1, {42, 36, 31, 24, 22}, {}, 4},
      {kPage3, {36, 33, 30, 20, 18}, {}, 4},
      {kPage0, {12}, {"9600", "19200", "38400", "57600", "115200"}, 5},
      {kPage0, {11}, {"N81", "N82", "O81", "E81"}, 4},
      {kPage0, {36, 19}, {}, 3},  // alarm functions: N.Hi and N.Lo only come with the option
  };
  for (const auto& rc : cases) {
    for (int id : rc.ids) {
      SCOPED_TRACE("page " + std::to_string(rc.where) + ", ring " + std::to_string(id));
      const ui::Control& ring = At(rc.where, id);
      ASSERT_EQ(ring.items.size(), rc.count);
      EXPECT_GE(ring.selected, 0);
      for (std::size_t i = 0; i < ring.items.size(); ++i) {
        // Item values equal positions: the unit code, the type code, the DP code, the link codes.
        EXPECT_EQ(ring.items[i].value, static_cast<int>(i));
        if (!rc.labels.empty()) {
          EXPECT_EQ(ring.items[i].label, rc.labels[i]);
        }
        EXPECT_NE(ring.items[i].label, "N.Hi");
        EXPECT_NE(ring.items[i].label, "N.Lo");
        EXPECT_FALSE(ring.items[i].label.empty());
      }
    }
  }
}

TEST_F(PanelsKt9m, UnitRingsAreSetAndReadByUnitCode)
{
  for (int id : {30, 29, 28, 26, 25}) {
    for (int code = 7; code >= 0; --code) {
      SCOPED_TRACE("unit ring " + std::to_string(id) + ", code " + std::to_string(code));
      ASSERT_EQ(SetCtrlVal(pages_[1], id, code), 0);
      int value = -1;
      ASSERT_EQ(GetCtrlVal(pages_[1], id, &value), 0);
      EXPECT_EQ(value, code);
    }
  }
}

TEST_F(PanelsKt9m, NumericsHoldEveryScaledValueWithSensiblePrecision)
{
  // The DP-dependent values: PV offsets, alarm set points, linear low and high points.
  const std::vector<std::pair<Where, std::vector<int>>> dpDependent = {
      {kPage0, {27, 25, 24, 21, 20, 28, 23, 15, 9, 8, 10, 7, 6, 5, 4}},
      {kPage1, {11, 10, 8, 6, 4, 9, 7, 5, 3, 2}},
  };
  for (const auto& [where, ids] : dpDependent) {
    for (int id : ids) {
      SCOPED_TRACE("page " + std::to_string(where) + ", control " + std::to_string(id));
      const ui::Control& c = At(where, id);
      EXPECT_EQ(c.precision, 1);
      EXPECT_LE(c.minValue, -32768.0);
      EXPECT_GE(c.maxValue, 65535.0);
    }
  }
  // Whole numbers: hysteresis and RSP show no fraction, and take the signed register range.
  for (auto [where, id] : std::vector<std::pair<Where, int>>{{kPage0, 38}, {kPage0, 22}, {kPage1, 38}, {kPage1, 12}}) {
    SCOPED_TRACE("page " + std::to_string(where) + ", control " + std::to_string(id));
    const ui::Control& c = At(where, id);
    EXPECT_EQ(c.precision, 0);
    EXPECT_LE(c.minValue, -32768.0);
    EXPECT_GE(c.maxValue, 32767.0);
  }

  const ui::Control& progress = At(kMain, 18);
  EXPECT_TRUE(progress.indicator);
  EXPECT_FALSE(progress.visible);
  double max = 0;
  ASSERT_EQ(GetCtrlAttribute(main_, 18, ATTR_MAX_VALUE, &max), 0);
  EXPECT_EQ(max, 66.0);
}

TEST_F(PanelsKt9m, NHiNLoOptionIsHiddenUntilTheFirmwareAsksForIt)
{
  EXPECT_FALSE(At(kPage2, 14).visible);
  // LED 8 and everything else on page 2 shows with the page.
  for (int id : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) EXPECT_TRUE(At(kPage2, id).visible) << id;
}

TEST_F(PanelsKt9m, FunctionKeysCommitTheirButtonsAndTheMonitorToggle)
{
  struct KeyCase {
    int key;
    int control;
    const char* callback;
  };
  const KeyCase cases[] = {{KEY_F4, 2, "R_PARA_F"}, {KEY_F5, 4, "W_PARA_F"}, {KEY_F3, 6, "R_PV_btn_F"}};
  for (const auto& kc : cases) {
    SCOPED_TRACE(kc.callback);
    Calls().clear();
    driver_->pressKey(main_, kc.key);
    const auto calls = Commits();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, kc.callback);
    EXPECT_EQ(calls[0].panel, main_);
    EXPECT_EQ(calls[0].control, kc.control);
    EXPECT_EQ(calls[0].event, EVENT_COMMIT);
  }
  // F3 switched the monitor on; a second F3 switches it off again.
  EXPECT_EQ(At(kMain, 6).state, 1);
  driver_->pressKey(main_, KEY_F3);
  EXPECT_EQ(At(kMain, 6).state, 0);
  EXPECT_EQ(At(kMain, 6).onText, "Reading (F3)");
  EXPECT_EQ(At(kMain, 6).offText, "Monitor (F3)");
  EXPECT_EQ(At(kMain, 2).label, "Read all (F4)");
  EXPECT_EQ(At(kMain, 4).label, "Write all (F5)");
}

}  // namespace
}  // namespace panels_test
