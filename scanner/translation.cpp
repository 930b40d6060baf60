// The scanner's caption table and scan-type page names, and the relabelling of its panel.
#include <cstring>
#include <string_view>

#include "commu_translation.h"
#include "ctrl_access.h"
#include "handles_scan.h"
#include "ui.h"

namespace {

constexpr int kScanTypeTab = 9;  // scan-type tab control: page 0 manual, page 1 automatic

struct Caption {
  int index;
  const char* en;
  const char* zh;
};

// Indices 2, 3, 9 and 10 (port list, scan-type tab, status text, timer) have no caption.
constexpr Caption kCaptions[] = {
    {0, "5 channels Input Monitor & Alarm", "五組輸入多功能監測顯示警報器"},
    {1, "Scan Com Port", "掃描可用COM"},
    {4, "COM", "連線COM"},
    {5, "ADDR", "位址"},
    {6, "BAUD", "鮑率"},
    {7, "RTU", "位元形態"},  // "形", where the configurator's caption has "型"
    {8, "START (F5)", "開始 (F5)"},
    {11, "File", "檔案"},
    {12, "Exit", "離開"},
    {13, "Language", "語言"},
    {14, "English", "英語"},
    {15, "Traditional chinese", "繁體中文"},
};

constexpr const char* kScanTypeNames[][2] = {
    {"MAN", "手動"},
    {"Auto", "自動"},
};

constexpr bool AllFit()
{
  for (const Caption& c : kCaptions) {
    if (std::string_view(c.en).size() >= kCommuTextSize) return false;
    if (std::string_view(c.zh).size() >= kCommuTextSize) return false;
  }
  return true;
}
static_assert(AllFit(), "every caption must fit the relabelling buffer");

enum class SetAs { TextValue, Label, ScanTypePages, MenuName, ItemName };

struct Step {
  int first;
  int last;
  SetAs how;
};

constexpr Step kSteps[] = {
    {0, 0, SetAs::TextValue},
    {1, 1, SetAs::Label},
    {0, 1, SetAs::ScanTypePages},
    {4, 8, SetAs::Label},
    {11, 11, SetAs::MenuName},
    {13, 13, SetAs::MenuName},
    {12, 12, SetAs::ItemName},
    {14, 15, SetAs::ItemName},
};

void Apply_Step(const Step& step, int lang, char* text)
{
  for (int i = step.first; i <= step.last; i++) {
    switch (step.how) {
      case SetAs::TextValue:
        language_Commu_database(i, lang, text);
        Set_String(i, text);
        break;
      case SetAs::Label:
        language_Commu_database(i, lang, text);
        Set_Ctrl_Attribute_TEXT(i, ATTR_LABEL_TEXT, text);
        break;
      case SetAs::ScanTypePages:
        std::strcpy(text, kScanTypeNames[i][lang]);
        SetTabPageAttribute(gvCommu, kScanTypeTab, i, ATTR_LABEL_TEXT, text);
        break;
      case SetAs::MenuName:
        language_Commu_database(i, lang, text);
        Set_Menubar_Attribute_TEXT(i, ATTR_MENU_NAME, text);
        break;
      case SetAs::ItemName:
        language_Commu_database(i, lang, text);
        Set_Menubar_Attribute_TEXT(i, ATTR_ITEM_NAME, text);
        break;
    }
  }
}

}  // namespace

void language_Commu_database(int index, int lang, char* text)
{
  for (const Caption& c : kCaptions) {
    if (c.index == index) {
      if (lang == 0) std::strcpy(text, c.en);
      if (lang == 1) std::strcpy(text, c.zh);
      return;
    }
  }
  MessagePopup("language_database() ", "unknown");
}

void language_Commu_Trans(int lang)
{
  // Only 0 and 1 have texts; relabelling with anything else would put whatever the buffer
  // held on every control.
  if (lang != 0 && lang != 1) return;
  char text[kCommuTextSize] = "";
  for (const Step& step : kSteps) {
    Apply_Step(step, lang, text);
  }
}
