// Captions of our own (not in the documented caption table) in English and Traditional Chinese.
#include "own_captions.h"

#include <cstring>

#include "cali_ids.h"
#include "commissioning_report.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "help_menu.h"
#include "own_words.h"
#include "param_file_menu.h"
#include "para_tooltips.h"
#include "ui.h"

namespace {

// Where a caption goes: the panel global, the control, and the attribute that carries the text.
struct Own_caption {
  int* panel;
  int ctrl;
  int attribute;
  Words text;
};

constexpr int kAl1Out = 30, kAl2Out = 29;  // main panel lamps

const Own_caption kCaptions[] = {
    {&gvPanel, kAl1Out, ATTR_LABEL_TEXT, {"AL1 OUT", "警報1輸出"}},
    {&gvPanel, kAl2Out, ATTR_LABEL_TEXT, {"AL2 OUT", "警報2輸出"}},
    {&gvPage1, 16, ATTR_LABEL_TEXT, {"AL Timer Unit", "警報計時單位"}},
    // calibration page
    {&gvCali, 104, ATTR_LABEL_TEXT, {"ADC counts and calibration points", "AD值與校正點"}},
    {&gvCali, CALI_ADC_TOGGLE, ATTR_ON_TEXT, {"Reading ADC", "讀取AD值中"}},
    {&gvCali, CALI_ADC_TOGGLE, ATTR_OFF_TEXT, {"Read ADC", "讀取AD值"}},
    {&gvCali, 105, ATTR_LABEL_TEXT, {"Reference values", "校正參考值"}},
    {&gvCali, CALI_VALUE_T4_L, ATTR_LABEL_TEXT, {"Type 4 Low", "類型4 低點"}},
    {&gvCali, CALI_VALUE_T4_L + 1, ATTR_LABEL_TEXT, {"Type 4 High", "類型4 高點"}},
    {&gvCali, CALI_VALUE_T4_L + 2, ATTR_LABEL_TEXT, {"Type 1 Low", "類型1 低點"}},
    {&gvCali, CALI_VALUE_T4_L + 3, ATTR_LABEL_TEXT, {"Type 1 High", "類型1 高點"}},
    {&gvCali, CALI_VALUE_T4_L + 4, ATTR_LABEL_TEXT, {"Type 5 Low", "類型5 低點"}},
    {&gvCali, CALI_VALUE_T4_L + 5, ATTR_LABEL_TEXT, {"Type 5 High", "類型5 高點"}},
    {&gvCali, 106, ATTR_LABEL_TEXT, {"Tr temperature offset", "Tr 溫度偏差"}},
    {&gvCali, CALI_TR_AUTO_SWITCH, ATTR_LABEL_TEXT, {"Adjust mode", "調整模式"}},
    {&gvCali, CALI_TR_AUTO_SWITCH, ATTR_ON_TEXT, {"Auto", "自動"}},
    {&gvCali, CALI_TR_AUTO_SWITCH, ATTR_OFF_TEXT, {"Manual", "手動"}},
    {&gvCali, CALI_TR_AMBIENT, ATTR_LABEL_TEXT, {"Ambient temp.", "環境溫度"}},
    {&gvCali, CALI_TR_OFFSET_INPUT, ATTR_LABEL_TEXT, {"Tr offset", "Tr 偏差"}},
    {&gvCali, CALI_TR_AUTO_TOGGLE, ATTR_ON_TEXT, {"Adjusting", "調整中"}},
    {&gvCali, CALI_TR_AUTO_TOGGLE, ATTR_OFF_TEXT, {"Auto adjust", "自動調整"}},
    {&gvCali, CALI_TR_READ_TOGGLE, ATTR_ON_TEXT, {"Reading Tr", "讀取Tr中"}},
    {&gvCali, CALI_TR_READ_TOGGLE, ATTR_OFF_TEXT, {"Read Tr", "讀取Tr"}},
    {&gvCali, CALI_TR_TEMP, ATTR_LABEL_TEXT, {"Tr temp.", "Tr 溫度"}},
    {&gvCali, CALI_TR_OFFSET, ATTR_LABEL_TEXT, {"Tr offset now", "目前 Tr 偏差"}},
    {&gvCali, CALI_TR_RAW, ATTR_LABEL_TEXT, {"Tr raw", "Tr 原始值"}},
};

// Column headings of the calibration page (text messages: their value is the text).
struct Own_heading {
  int ctrl;
  Words text;
};
const Own_heading kHeadings[] = {
    {107, {"CH", "通道"}},       {108, {"PV", "PV"}},        {109, {"Input type", "輸入類型"}},
    {110, {"DP", "小數點"}},     {111, {"ADC 0", "AD值 0"}}, {112, {"ADC 1", "AD值 1"}},
    {113, {"Calibrate", "校正"}}, {114, {"Result", "結果"}},  {115, {"CH 1", "通道 1"}},
    {116, {"CH 2", "通道 2"}},   {117, {"CH 3", "通道 3"}},  {118, {"CH 4", "通道 4"}},
    {119, {"CH 5", "通道 5"}},
};

// Ring items by value: alarm functions (the optional N.Hi and N.Lo keep their names), alarm
// modes, the alarm timer unit, the cut rings and the "no unit" item of the unit rings.
struct Own_items {
  int* panel;
  int ctrl;
  const Words* items;  // by item value
  int count;
};
constexpr Words kFunctions[] = {{"None", "無"}, {"Hi", "高警報"}, {"Lo", "低警報"}};
constexpr Words kModes[] = {{"Normal", "一般"}, {"Hold", "保持"}, {"Latch", "鎖住"}, {"Hold+Latch", "保持+鎖住"}};
constexpr Words kTimerUnits[] = {{"Second", "秒"}, {"Minute", "分"}};
constexpr Words kCut[] = {{"OFF", "關"}, {"ON", "開"}};
constexpr Words kNoUnit[] = {{"None", "無"}};

const Own_items kItems[] = {
    {&gvPage1, 36, kFunctions, 3}, {&gvPage1, 19, kFunctions, 3}, {&gvPage1, 39, kModes, 4},
    {&gvPage1, 26, kModes, 4},     {&gvPage1, 16, kTimerUnits, 2}, {&gvPage2, 41, kCut, 2},
    {&gvPage2, 39, kCut, 2},       {&gvPage2, 37, kCut, 2},       {&gvPage2, 27, kCut, 2},
    {&gvPage2, 21, kCut, 2},       {&gvPage2, 30, kNoUnit, 1},    {&gvPage2, 29, kNoUnit, 1},
    {&gvPage2, 28, kNoUnit, 1},    {&gvPage2, 26, kNoUnit, 1},    {&gvPage2, 25, kNoUnit, 1},
};

// Renames the items in place (same position, same value) and keeps the selection.
void Relabel_items(const Own_items& ring) {
  int count = 0, selected = -1;
  if (GetNumListItems(*ring.panel, ring.ctrl, &count) < 0) return;
  GetCtrlIndex(*ring.panel, ring.ctrl, &selected);
  for (int i = 0; i < count; i++) {
    int value = -1;
    char label[256] = "";
    GetValueFromIndex(*ring.panel, ring.ctrl, i, &value);
    GetLabelFromIndex(*ring.panel, ring.ctrl, i, label);
    if (value < 0 || value >= ring.count || std::strcmp(label, Say(ring.items[value])) == 0) continue;
    // Only an item that is one of ours in either language is renamed (N.Hi and N.Lo never are).
    if (std::strcmp(label, ring.items[value].en) != 0 && std::strcmp(label, ring.items[value].zh) != 0) continue;
    DeleteListItem(*ring.panel, ring.ctrl, i, 1);
    InsertListItem(*ring.panel, ring.ctrl, i, Say(ring.items[value]), value);
  }
  if (selected >= 0) SetCtrlIndex(*ring.panel, ring.ctrl, selected);
}

}  // namespace

void Own_captions_relabel(void) {
  for (const Own_caption& c : kCaptions) SetCtrlAttribute(*c.panel, c.ctrl, c.attribute, Say(c.text));
  for (const Own_heading& h : kHeadings) SetCtrlVal(gvCali, h.ctrl, Say(h.text));
  for (const Own_items& ring : kItems) Relabel_items(ring);
  SetMenuBarAttribute(gvMenu, MENU_HELP, ATTR_MENU_NAME, Say({"Help", "說明"}));
  SetMenuBarAttribute(gvMenu, MENU_ABOUT, ATTR_ITEM_NAME, Say({"About", "關於"}));
  File_menu_Trans(gvLang);
  Report_menu_Trans(gvLang);
  Para_tooltips_refresh();
}
