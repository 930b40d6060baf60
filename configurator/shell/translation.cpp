// The configurator's caption table, tab names and monitor toggle captions, and the relabelling.
#include "translation.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "captions.h"
#include "ctrl_access.h"
#include "handles_kt9m.h"
#include "ui.h"

namespace {

// The main tab control's ID; Main_TAB_database copies nothing for any other tab control.
constexpr int kMainTab = 5;       // the main panel's tab control
// Its on and off texts come from kMonitorCaptions, so index 19 has no row in kCaptions.
constexpr int kMonitorToggle = 19;

// Rows of logical index, English text and Traditional Chinese text, looked up by
// language_database. The ranges in kSteps pass over the indices with no row here (44 between the
// two alarm blocks, 129 after the menu bar), so every index they walk finds a caption.
constexpr Caption kCaptions[] = {
    {0, "5 channels Input Monitor & Alarm", "五組輸入多功能監測顯示警報器"},
    {8, "Alarm State", "警報狀態"},
    {23, "Read all (F4)", "讀取參數 (F4)"},
    {24, "Write all (F5)", "寫入參數 (F5)"},
    // page 0
    {28, "PVOF 1", "偏差 1"},
    {29, "PVOF 2", "偏差 2"},
    {30, "PVOF 3", "偏差 3"},
    {31, "PVOF 4", "偏差 4"},
    {32, "PVOF 5", "偏差 5"},
    {33, "CHNO", "通道數量"},
    {34, "SCAT", "掃描時間"},
    {35, "LOCK", "鎖定"},
    {36, "A1FU", "A1功能"},
    {37, "A1MD", "A1模式"},
    {38, "A1HY", "A1遲滯"},
    {39, "A1S1", "設定值1"},
    {40, "A1S2", "設定值2"},
    {41, "A1S3", "設定值3"},
    {42, "A1S4", "設定值4"},
    {43, "A1S5", "設定值5"},
    {45, "A2FU", "A2功能"},
    {46, "A2MD", "A2模式"},
    {47, "A2HY", "A2遲滯"},
    {48, "A2S1", "設定值1"},
    {49, "A2S2", "設定值2"},
    {50, "A2S3", "設定值3"},
    {51, "A2S4", "設定值4"},
    {52, "A2S5", "設定值5"},
    {53, "ADDR", "位址"},
    {54, "BAUD", "鮑率"},
    {55, "RTU", "位元型態"},
    // page 1
    {56, "TYPE 1", "類型 1"},
    {57, "TYPE 2", "類型 2"},
    {58, "TYPE 3", "類型 3"},
    {59, "TYPE 4", "類型 4"},
    {60, "TYPE 5", "類型 5"},
    {61, "UNIT 1", "單位 1"},
    {62, "UNIT 2", "單位 2"},
    {63, "UNIT 3", "單位 3"},
    {64, "UNIT 4", "單位 4"},
    {65, "UNIT 5", "單位 5"},
    {66, "DP 1", "小數點 1"},
    {67, "DP 2", "小數點 2"},
    {68, "DP 3", "小數點 3"},
    {69, "DP 4", "小數點 4"},
    {70, "DP 5", "小數點 5"},
    {71, "LNLO 1", "低點 1"},
    {72, "LNLO 2", "低點 2"},
    {73, "LNLO 3", "低點 3"},
    {74, "LNLO 4", "低點 4"},
    {75, "LNLO 5", "低點 5"},
    {76, "LNHI 1", "高點 1"},
    {77, "LNHI 2", "高點 2"},
    {78, "LNHI 3", "高點 3"},
    {79, "LNHI 4", "高點 4"},
    {80, "LNHI 5", "高點 5"},
    {81, "CUT 1", "限定 1"},
    {82, "CUT 2", "限定 2"},
    {83, "CUT 3", "限定 3"},
    {84, "CUT 4", "限定 4"},
    {85, "CUT 5", "限定 5"},
    {86, "RSP 1", "寫PV 1"},
    {87, "RSP 2", "寫PV 2"},
    {88, "RSP 3", "寫PV 3"},
    {89, "RSP 4", "寫PV 4"},
    {90, "RSP 5", "寫PV 5"},
    // page 2
    {91, "Show input info. when booted", "開機畫面顯示輸入類型"},
    {92, "Alarm follow PV1 only (QZ)", "警報只跟著PV1 (QZ)"},
    {93, "LED 8", "燈號 8"},
    {94, "N.Hi、N.Lo OPEN", "N.Hi、N.Lo 開啟"},  // the English caption carries "、" too
    {95, "Initialize Paras", "初始化內部參數"},
    {96, "Commu. Error Flag", "通訊錯誤旗標"},
    {97, "CRC Error Flag", "CRC計算錯誤旗標"},
    {98, "I2C Interval(ms)", "間隔通訊時間(ms)"},
    {99, "I2C ADC Filt (0-9)", "ADC Cnt濾波參數(0-9)"},
    // menu bar
    {115, "File", "檔案"},
    {116, "Exit", "離開"},
    {117, "PV", "PV顯示值"},
    {118, "PV log", "顯示值 存取"},
    {119, "Open PV logs", "開啟存取位置"},
    {120, "ADC", "輸入AD值"},
    {121, "ADC Cnt log", "輸入AD值 存取"},
    {122, "Open_ADC_logs", "開啟存取位置"},
    {123, "Setting", "設定"},
    {124, "Com Port", "串列埠"},
    {125, "Language", "語言"},
    {126, "English", "英語"},
    {127, "Traditional chinese", "繁體中文"},
    {128, "FW", "韌體版本"},
    // group headings
    {130, "PVOF", "偏差值設定"},
    {131, "Channels", "通道設定"},
    {132, "Communication", "通訊設定"},
    {133, "Alarm 1", "警報1設定"},
    {134, "Alarm 2", "警報2設定"},
    {135, "Input Setting", "輸入相關設定"},
    {136, "Linear Setting", "線性相關設定"},
    {137, "RSP", "通訊顯示值"},
    {138, "Special Setting inside", "內部特殊設定"},
    {139, "I2C between Main CPU & Sub CPU", "主CPU與子CPU通訊"},
};

// Page names of the main tab control, pages 0 to 3. Page 1's Chinese name is not heading 135's.
constexpr const char* kTabNames[][2] = {
    {"Channels & Alarm & COM", "通道、警報、通訊設定"},
    {"Input Setting", "輸入類型設定"},
    {"Special Setting", "特殊設定"},
    {"Calibration", "輸入校正"},
};

// Monitor toggle captions by language: on (monitoring), off (idle).
constexpr const char* kMonitorCaptions[][2] = {
    {"Reading (F3)", "Monitor (F3)"},
    {"讀取中 (F3)", "監控PV (F3)"},
};

// Strictly less, because the buffer also needs room for the terminator: a 63-character text fits a
// 64-byte buffer, a 64-character one does not.
constexpr bool FitsBuffer(const char* text)
{
  return std::string_view(text).size() < static_cast<std::size_t>(kLangTextSize);
}

// Checks all three tables at compile time, since every text reaches the relabelling buffer by
// strcpy, which has no bound.
constexpr bool AllFit()
{
  if (!Captions_fit(kCaptions, std::size(kCaptions), kLangTextSize)) return false;
  for (const auto& names : kTabNames) {
    if (!FitsBuffer(names[0]) || !FitsBuffer(names[1])) return false;
  }
  for (const auto& captions : kMonitorCaptions) {
    if (!FitsBuffer(captions[0]) || !FitsBuffer(captions[1])) return false;
  }
  return true;
}
// A caption made too long stops the build instead of overrunning the buffer in language_Trans.
static_assert(AllFit(), "every caption must fit the relabelling buffer");

// How a relabelling step applies its text. The steps keep the order the relabelling has always
// had: one buffer, filled and applied caption by caption.
enum Own_step { MONITOR_TOGGLE = CAPTION_OWN, TAB_PAGES };

// Each row covers first to last inclusive and says how its texts are applied. For MONITOR_TOGGLE
// the range is the toggle's own index. For TAB_PAGES, 0 to 3 are page numbers of the main tab
// control, not logical indices.
constexpr Caption_step kSteps[] = {
    {0, 0, CAPTION_TEXT_VALUE},
    {kMonitorToggle, kMonitorToggle, MONITOR_TOGGLE},
    {23, 24, CAPTION_LABEL},
    {8, 8, CAPTION_TEXT_VALUE},
    {28, 35, CAPTION_LABEL},
    {53, 55, CAPTION_LABEL},
    {36, 43, CAPTION_LABEL},
    {45, 52, CAPTION_LABEL},
    {56, 99, CAPTION_LABEL},
    {115, 115, CAPTION_MENU_NAME},
    {117, 117, CAPTION_MENU_NAME},
    {120, 120, CAPTION_MENU_NAME},
    {123, 123, CAPTION_MENU_NAME},
    {125, 125, CAPTION_MENU_NAME},
    {128, 128, CAPTION_MENU_NAME},
    {116, 116, CAPTION_ITEM_NAME},
    {118, 119, CAPTION_ITEM_NAME},
    {121, 122, CAPTION_ITEM_NAME},
    {124, 124, CAPTION_ITEM_NAME},
    {126, 127, CAPTION_ITEM_NAME},
    {130, 139, CAPTION_TEXT_VALUE},
    {0, 3, TAB_PAGES},
};

// Every text is copied into the caller's buffer first and then handed to the setter, so one buffer
// serves the whole relabelling.
void Apply_Step(const Caption_step& step, int lang, char* text)
{
  for (int i = step.first; i <= step.last; i++) {
    switch (step.use) {
      case MONITOR_TOGGLE:
        // The on text is shown while monitoring runs ("Reading (F3)"); the off text is shown when
        // idle ("Monitor (F3)").
        std::strcpy(text, kMonitorCaptions[lang][0]);
        Set_Ctrl_Attribute_TEXT(i, ATTR_ON_TEXT, text);
        std::strcpy(text, kMonitorCaptions[lang][1]);
        Set_Ctrl_Attribute_TEXT(i, ATTR_OFF_TEXT, text);
        break;
      case TAB_PAGES:
        // The page number is passed as i, so the range 0..3 of the TAB_PAGES step matches the four
        // rows of kTabNames.
        Main_TAB_database(kMainTab, i, lang, text);
        SetTabPageAttribute(gvPanel, kMainTab, i, ATTR_LABEL_TEXT, text);
        break;
      default:
        // Every other use is a Caption_use value; the default branch casts it back to that enum
        // for Caption_apply.
        language_database(i, lang, text);
        Caption_apply(i, static_cast<Caption_use>(step.use), text);
        break;
    }
  }
}

}  // namespace

// A thin wrapper over Caption_copy on kCaptions. The cases of an unknown index or an unknown
// language are those the header states.
void language_database(int index, int lang, char* text)
{
  Caption_copy(kCaptions, std::size(kCaptions), index, lang, text);
}

void Main_TAB_database(int tabCtrl, int page, int lang, char* text)
{
  // With page 4 or language 2, for example, text keeps whatever it held before.
  if (tabCtrl != kMainTab || page < 0 || page > 3 || (lang != 0 && lang != 1)) return;
  std::strcpy(text, kTabNames[page][lang]);
}

void language_Trans(int lang)
{
  // Only 0 and 1 have texts; relabelling with anything else would put whatever the buffer
  // held on every control.
  if (lang != 0 && lang != 1) return;
  // Starts empty and is shared by every step, so each text overwrites the previous one.
  char text[kLangTextSize] = "";
  // The steps run in table order: title, monitor toggle, buttons, page labels, menu names, menu
  // items, group headings, and the tab pages last.
  for (const Caption_step& step : kSteps) {
    Apply_Step(step, lang, text);
  }
}
