// The scanner's caption table and scan-type page names, and the relabelling of its panel.
#include <cstring>
#include <iterator>

#include "captions.h"
#include "commu_translation.h"
#include "ctrl_access.h"
#include "handles_scan.h"
#include "ui.h"

namespace {

constexpr int kScanTypeTab = 9;  // scan-type tab control: page 0 manual, page 1 automatic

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

static_assert(Captions_fit(kCaptions, std::size(kCaptions), kCommuTextSize), "every caption must fit the relabelling buffer");

enum Own_step { SCAN_TYPE_PAGES = CAPTION_OWN };

constexpr Caption_step kSteps[] = {
    {0, 0, CAPTION_TEXT_VALUE},
    {1, 1, CAPTION_LABEL},
    {0, 1, SCAN_TYPE_PAGES},
    {4, 8, CAPTION_LABEL},
    {11, 11, CAPTION_MENU_NAME},
    {13, 13, CAPTION_MENU_NAME},
    {12, 12, CAPTION_ITEM_NAME},
    {14, 15, CAPTION_ITEM_NAME},
};

void Apply_Step(const Caption_step& step, int lang, char* text)
{
  for (int i = step.first; i <= step.last; i++) {
    if (step.use == SCAN_TYPE_PAGES) {
      std::strcpy(text, kScanTypeNames[i][lang]);
      SetTabPageAttribute(gvCommu, kScanTypeTab, i, ATTR_LABEL_TEXT, text);
    } else {
      language_Commu_database(i, lang, text);
      Caption_apply(i, static_cast<Caption_use>(step.use), text);
    }
  }
}

}  // namespace

void language_Commu_database(int index, int lang, char* text)
{
  Caption_copy(kCaptions, std::size(kCaptions), index, lang, text);
}

void language_Commu_Trans(int lang)
{
  // Only 0 and 1 have texts; relabelling with anything else would put whatever the buffer
  // held on every control.
  if (lang != 0 && lang != 1) return;
  char text[kCommuTextSize] = "";
  for (const Caption_step& step : kSteps) {
    Apply_Step(step, lang, text);
  }
}
