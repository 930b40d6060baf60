// What the programs expect of their panel files: the registry's controls by logical index, the
// menu bars, the calibration page's directly addressed controls (ui/README.md), the scanner panel.
#pragma once

namespace panels_test {

// Where a control lives: the main panel or one of the four pages of tab control 5.
enum Where { kMain = -1, kPage0 = 0, kPage1 = 1, kPage2 = 2, kPage3 = 3 };

// The kind of control a panel file must hold at a given id; IntValued is the one entry that
// accepts several control types, and the page-2 rows 91 to 99 use it.
enum class Expect {
  Real,          // numeric input holding a real value
  Integer,       // numeric input holding an integer
  IntValued,     // any control whose value is an integer: integer numeric, switch, toggle, ring
  // Selection controls: most page 0 and page 1 settings, the calibration type and decimal-point
  // rows, and the scanner's ids 3 and 8.
  Ring,
  StringInd,     // string indicator
  // Used only for main-panel id 18 (row 27) and calibration ids 100 and 101.
  NumericInd,    // numeric indicator
  // Used only on the calibration page: ids 62 to 71 and 102.
  IntInd,        // numeric indicator, integer
  // Also used for the labels at registry indices 130 to 139, spread over pages 0 to 2.
  Text,          // text message
  Led,
  Toggle,
  Switch,
  Button,
  // Every Timer row in these tables names a callback: T_PV_F, T_RW_Paras_F, R_ADC_T_F,
  // W_Cali_Cmd_T_F, Auto_Tr_T_F, R_Tr_T_F and T_Scan_Set_F.
  Timer,
  // Main-panel id 5, whose pages the Where values kPage0 to kPage3 number, and scanner id 9.
  Tab,
  // Appears only in the two index -1 rows at the end of kRegistryControls.
  Frame,
  // Appears only at scanner id 6, bound to ListClick.
  ListBox,
};

// One expectation on a panel file: at `where` the control `id` exists with kind `kind` and
// callback `callback`. Ids count only within their panel or page, so one id recurs with different
// meanings: id 12 is a Real on page 1 (row 90) and an IntValued on page 2 (row 91).
struct ExpectedControl {
  // kRegistryControls holds 0 to 114 and 130 to 139, and kKt9mMenu holds 115 to 129, so the two
  // together cover 0 to 139 without gaps; the scanner's tables use their own numbering.
  int index;  // logical index of the registry, or -1 for controls without one
  // kMain is -1 so that kPage0 to kPage3 equal the tab page numbers 0 to 3.
  Where where;
  // The control's constant inside its panel or page; it is unique only together with `where`.
  int id;
  Expect kind;
  // Several rows share one callback: all 28 rows 28 to 55 use P1_Paras_Set_F, and ten calibration
  // buttons, ids 72 to 81, use btn_Save_F.
  const char* callback;  // "" for none
};

// An empty string rather than nullptr, so every callback field in these tables can be read as a
// string; only ExpectedMenuEntry::name uses nullptr, in row 129.
inline constexpr const char* kNone = "";

// Rows run in ascending registry index with the pages interleaved: page 0 holds 28 to 55, page 1
// holds 56 to 90, page 2 holds 91 to 99, page 3 holds 100 to 114, the labels 130 to 139 sit on
// pages 0 to 2, and the two frames without an index come last.
inline constexpr ExpectedControl kRegistryControls[] = {
    {0, kMain, 3, Expect::Text, kNone},
    {1, kMain, 13, Expect::StringInd, kNone},
    {2, kMain, 10, Expect::StringInd, kNone},
    {3, kMain, 9, Expect::StringInd, kNone},
    {4, kMain, 8, Expect::StringInd, kNone},
    {5, kMain, 7, Expect::StringInd, kNone},
    {6, kMain, 30, Expect::Led, kNone},
    {7, kMain, 29, Expect::Led, kNone},
    {8, kMain, 21, Expect::Text, kNone},
    {9, kMain, 39, Expect::Led, kNone},
    {10, kMain, 37, Expect::Led, kNone},
    {11, kMain, 35, Expect::Led, kNone},
    {12, kMain, 33, Expect::Led, kNone},
    {13, kMain, 31, Expect::Led, kNone},
    {14, kMain, 40, Expect::Led, kNone},
    {15, kMain, 38, Expect::Led, kNone},
    {16, kMain, 36, Expect::Led, kNone},
    {17, kMain, 34, Expect::Led, kNone},
    {18, kMain, 32, Expect::Led, kNone},
    {19, kMain, 6, Expect::Toggle, "R_PV_btn_F"},
    {20, kMain, 23, Expect::Timer, "T_PV_F"},
    {21, kMain, 22, Expect::Text, kNone},
    {22, kMain, 5, Expect::Tab, "TAB_F"},
    {23, kMain, 2, Expect::Button, "R_PARA_F"},
    {24, kMain, 4, Expect::Button, "W_PARA_F"},
    {25, kMain, 26, Expect::Timer, "T_RW_Paras_F"},
    {26, kMain, 25, Expect::Text, kNone},
    {27, kMain, 18, Expect::NumericInd, kNone},
    {28, kPage0, 27, Expect::Real, "P1_Paras_Set_F"},
    {29, kPage0, 25, Expect::Real, "P1_Paras_Set_F"},
    {30, kPage0, 24, Expect::Real, "P1_Paras_Set_F"},
    {31, kPage0, 21, Expect::Real, "P1_Paras_Set_F"},
    {32, kPage0, 20, Expect::Real, "P1_Paras_Set_F"},
    {33, kPage0, 3, Expect::Real, "P1_Paras_Set_F"},
    {34, kPage0, 2, Expect::Real, "P1_Paras_Set_F"},
    {35, kPage0, 14, Expect::Integer, "P1_Paras_Set_F"},
    {36, kPage0, 36, Expect::Ring, "P1_Paras_Set_F"},
    {37, kPage0, 39, Expect::Ring, "P1_Paras_Set_F"},
    {38, kPage0, 38, Expect::Real, "P1_Paras_Set_F"},
    {39, kPage0, 28, Expect::Real, "P1_Paras_Set_F"},
    {40, kPage0, 23, Expect::Real, "P1_Paras_Set_F"},
    {41, kPage0, 15, Expect::Real, "P1_Paras_Set_F"},
    {42, kPage0, 9, Expect::Real, "P1_Paras_Set_F"},
    {43, kPage0, 8, Expect::Real, "P1_Paras_Set_F"},
    {44, kPage0, 16, Expect::Ring, "P1_Paras_Set_F"},
    {45, kPage0, 19, Expect::Ring, "P1_Paras_Set_F"},
    {46, kPage0, 26, Expect::Ring, "P1_Paras_Set_F"},
    {47, kPage0, 22, Expect::Real, "P1_Paras_Set_F"},
    {48, kPage0, 10, Expect::Real, "P1_Paras_Set_F"},
    {49, kPage0, 7, Expect::Real, "P1_Paras_Set_F"},
    {50, kPage0, 6, Expect::Real, "P1_Paras_Set_F"},
    {51, kPage0, 5, Expect::Real, "P1_Paras_Set_F"},
    {52, kPage0, 4, Expect::Real, "P1_Paras_Set_F"},
    {53, kPage0, 13, Expect::Integer, "P1_Paras_Set_F"},
    {54, kPage0, 12, Expect::Ring, "P1_Paras_Set_F"},
    {55, kPage0, 11, Expect::Ring, "P1_Paras_Set_F"},
    {56, kPage1, 40, Expect::Ring, "P2_Paras_Set_F"},
    {57, kPage1, 35, Expect::Ring, "P2_Paras_Set_F"},
    {58, kPage1, 34, Expect::Ring, "P2_Paras_Set_F"},
    {59, kPage1, 33, Expect::Ring, "P2_Paras_Set_F"},
    {60, kPage1, 32, Expect::Ring, "P2_Paras_Set_F"},
    {61, kPage1, 30, Expect::Ring, "P2_Paras_Set_F"},
    {62, kPage1, 29, Expect::Ring, "P2_Paras_Set_F"},
    {63, kPage1, 28, Expect::Ring, "P2_Paras_Set_F"},
    {64, kPage1, 26, Expect::Ring, "P2_Paras_Set_F"},
    {65, kPage1, 25, Expect::Ring, "P2_Paras_Set_F"},
    {66, kPage1, 42, Expect::Ring, "P2_Paras_Set_F"},
    {67, kPage1, 36, Expect::Ring, "P2_Paras_Set_F"},
    {68, kPage1, 31, Expect::Ring, "P2_Paras_Set_F"},
    {69, kPage1, 24, Expect::Ring, "P2_Paras_Set_F"},
    {70, kPage1, 22, Expect::Ring, "P2_Paras_Set_F"},
    {71, kPage1, 11, Expect::Real, "P2_Paras_Set_F"},
    {72, kPage1, 10, Expect::Real, "P2_Paras_Set_F"},
    {73, kPage1, 8, Expect::Real, "P2_Paras_Set_F"},
    {74, kPage1, 6, Expect::Real, "P2_Paras_Set_F"},
    {75, kPage1, 4, Expect::Real, "P2_Paras_Set_F"},
    {76, kPage1, 9, Expect::Real, "P2_Paras_Set_F"},
    {77, kPage1, 7, Expect::Real, "P2_Paras_Set_F"},
    {78, kPage1, 5, Expect::Real, "P2_Paras_Set_F"},
    {79, kPage1, 3, Expect::Real, "P2_Paras_Set_F"},
    {80, kPage1, 2, Expect::Real, "P2_Paras_Set_F"},
    {81, kPage1, 41, Expect::Ring, "P2_Paras_Set_F"},
    {82, kPage1, 39, Expect::Ring, "P2_Paras_Set_F"},
    {83, kPage1, 37, Expect::Ring, "P2_Paras_Set_F"},
    {84, kPage1, 27, Expect::Ring, "P2_Paras_Set_F"},
    {85, kPage1, 21, Expect::Ring, "P2_Paras_Set_F"},
    {86, kPage1, 38, Expect::Real, "RSP_F"},
    {87, kPage1, 23, Expect::Real, "RSP_F"},
    {88, kPage1, 19, Expect::Real, "RSP_F"},
    {89, kPage1, 15, Expect::Real, "RSP_F"},
    {90, kPage1, 12, Expect::Real, "RSP_F"},
    {91, kPage2, 12, Expect::IntValued, "P3_Paras_Set_F"},
    {92, kPage2, 13, Expect::IntValued, "P3_Paras_Set_F"},
    {93, kPage2, 11, Expect::IntValued, "P3_Paras_Set_F"},
    {94, kPage2, 14, Expect::IntValued, "P3_Paras_Set_F"},
    {95, kPage2, 4, Expect::Button, "initial_Paras_F"},
    {96, kPage2, 7, Expect::IntValued, "P3_Paras_Set_F"},
    {97, kPage2, 10, Expect::IntValued, "P3_Paras_Set_F"},
    {98, kPage2, 9, Expect::IntValued, "P3_Paras_Set_F"},
    {99, kPage2, 8, Expect::IntValued, "P3_Paras_Set_F"},
    {100, kPage3, 10, Expect::StringInd, kNone},
    {101, kPage3, 7, Expect::StringInd, kNone},
    {102, kPage3, 6, Expect::StringInd, kNone},
    {103, kPage3, 5, Expect::StringInd, kNone},
    {104, kPage3, 4, Expect::StringInd, kNone},
    {105, kPage3, 61, Expect::Ring, "Cali_type_F"},
    {106, kPage3, 60, Expect::Ring, "Cali_type_F"},
    {107, kPage3, 59, Expect::Ring, "Cali_type_F"},
    {108, kPage3, 58, Expect::Ring, "Cali_type_F"},
    {109, kPage3, 57, Expect::Ring, "Cali_type_F"},
    {110, kPage3, 36, Expect::Ring, "Cali_DP_F"},
    {111, kPage3, 33, Expect::Ring, "Cali_DP_F"},
    {112, kPage3, 30, Expect::Ring, "Cali_DP_F"},
    {113, kPage3, 20, Expect::Ring, "Cali_DP_F"},
    {114, kPage3, 18, Expect::Ring, "Cali_DP_F"},
    {130, kPage0, 33, Expect::Text, kNone},
    {131, kPage0, 31, Expect::Text, kNone},
    {132, kPage0, 18, Expect::Text, kNone},
    {133, kPage0, 37, Expect::Text, kNone},
    {134, kPage0, 29, Expect::Text, kNone},
    {135, kPage1, 20, Expect::Text, kNone},
    {136, kPage1, 17, Expect::Text, kNone},
    {137, kPage1, 18, Expect::Text, kNone},
    {138, kPage2, 3, Expect::Text, kNone},
    {139, kPage2, 6, Expect::Text, kNone},
    // the two group frames of page 2 that the roles hide together with their groups
    {-1, kPage2, 2, Expect::Frame, kNone},
    {-1, kPage2, 5, Expect::Frame, kNone},
};

// Calibration page controls addressed by ID (ui/README.md).
inline constexpr ExpectedControl kCalibrationControls[] = {
    {-1, kPage3, 2, Expect::Toggle, "btn_R_ADC_F"},
    {-1, kPage3, 3, Expect::Timer, "R_ADC_T_F"},
    {-1, kPage3, 8, Expect::Text, kNone},
    {-1, kPage3, 9, Expect::Timer, "W_Cali_Cmd_T_F"},
    {-1, kPage3, 62, Expect::IntInd, kNone},
    {-1, kPage3, 63, Expect::IntInd, kNone},
    {-1, kPage3, 64, Expect::IntInd, kNone},
    {-1, kPage3, 65, Expect::IntInd, kNone},
    {-1, kPage3, 66, Expect::IntInd, kNone},
    {-1, kPage3, 67, Expect::IntInd, kNone},
    {-1, kPage3, 68, Expect::IntInd, kNone},
    {-1, kPage3, 69, Expect::IntInd, kNone},
    {-1, kPage3, 70, Expect::IntInd, kNone},
    {-1, kPage3, 71, Expect::IntInd, kNone},
    {-1, kPage3, 72, Expect::Button, "btn_Save_F"},
    {-1, kPage3, 73, Expect::Button, "btn_Save_F"},
    {-1, kPage3, 74, Expect::Button, "btn_Save_F"},
    {-1, kPage3, 75, Expect::Button, "btn_Save_F"},
    {-1, kPage3, 76, Expect::Button, "btn_Save_F"},
    {-1, kPage3, 77, Expect::Button, "btn_Save_F"},
    {-1, kPage3, 78, Expect::Button, "btn_Save_F"},
    {-1, kPage3, 79, Expect::Button, "btn_Save_F"},
    {-1, kPage3, 80, Expect::Button, "btn_Save_F"},
    {-1, kPage3, 81, Expect::Button, "btn_Save_F"},
    {-1, kPage3, 82, Expect::Real, kNone},
    {-1, kPage3, 83, Expect::Real, kNone},
    {-1, kPage3, 84, Expect::Real, kNone},
    {-1, kPage3, 85, Expect::Real, kNone},
    {-1, kPage3, 86, Expect::Real, kNone},
    {-1, kPage3, 87, Expect::Real, kNone},
    {-1, kPage3, 88, Expect::Text, kNone},
    {-1, kPage3, 89, Expect::Text, kNone},
    {-1, kPage3, 90, Expect::Text, kNone},
    {-1, kPage3, 91, Expect::Text, kNone},
    {-1, kPage3, 92, Expect::Text, kNone},
    {-1, kPage3, 93, Expect::Switch, "Tr_Auto_click_F"},
    {-1, kPage3, 94, Expect::Real, "Temper_around_F"},
    {-1, kPage3, 95, Expect::Toggle, "Auto_adj_Tr_btn_F"},
    {-1, kPage3, 96, Expect::Timer, "Auto_Tr_T_F"},
    {-1, kPage3, 97, Expect::Real, "TRoffset_F"},
    {-1, kPage3, 98, Expect::Toggle, "R_Tr_btn_F"},
    {-1, kPage3, 99, Expect::Timer, "R_Tr_T_F"},
    {-1, kPage3, 100, Expect::NumericInd, kNone},
    {-1, kPage3, 101, Expect::NumericInd, kNone},
    {-1, kPage3, 102, Expect::IntInd, kNone},
    {-1, kPage3, 103, Expect::Text, kNone},
};

// A flat list of one menu bar: a menu has menuId 0, and each item names its menu's id, so "Exit"
// (id 3, menuId 2) sits under "File" (id 2).
struct ExpectedMenuEntry {
  int index;
  int id;
  int menuId;  // the menu an item belongs to; 0 for a menu itself
  const char* name;
  // True only for the two log items and the two language items of the configurator bar, and the
  // two language items of the scanner bar.
  bool checkable;
  // Menus themselves have kNone; "English" and "Traditional chinese" share lang_F in both bars,
  // which is why that name is marked Program::Both.
  const char* callback;
};

// Registry indices 115 to 129 sit between the calibration rings (up to 114) and the labels (from
// 130); menu ids run 2 to 16 in the order listed.
inline constexpr ExpectedMenuEntry kKt9mMenu[] = {
    {115, 2, 0, "File", false, kNone},
    {116, 3, 2, "Exit", false, "Exit_F"},
    {117, 4, 0, "PV", false, kNone},
    {118, 5, 4, "PV log", true, "PV_log_F"},
    {119, 6, 4, "Open PV logs", false, "Open_PV_log_F"},
    {120, 7, 0, "ADC", false, kNone},
    {121, 8, 7, "ADC Cnt log", true, "ADC_Cnt_log_F"},
    {122, 9, 7, "Open_ADC_logs", false, "Open_ADC_logs_F"},
    {123, 10, 0, "Setting", false, kNone},
    {124, 11, 10, "Com Port", false, "Scan_F"},
    {125, 12, 0, "Language", false, kNone},
    {126, 13, 12, "English", true, "lang_F"},
    {127, 14, 12, "Traditional chinese", true, "lang_F"},
    {128, 15, 0, "FW", false, kNone},
    {129, 16, 15, nullptr, false, kNone},  // its text is the firmware version, set at run time
};

// Indices 11 to 15 follow the scanner's control indices 0 to 10 used in kScannerControls, and its
// menu ids 2 to 6 follow the same bar layout.
inline constexpr ExpectedMenuEntry kScannerMenu[] = {
    {11, 2, 0, "File", false, kNone},
    {12, 3, 2, "Exit", false, "Exit_Commu_F"},
    {13, 4, 0, "Language", false, kNone},
    {14, 5, 4, "English", true, "lang_F"},
    {15, 6, 4, "Traditional chinese", true, "lang_F"},
};

// Scanner panel controls 2 to 12 (panel 1 of UART.uir); the index is the scanner's registry index.
inline constexpr ExpectedControl kScannerControls[] = {
    {5, kMain, 2, Expect::Integer, "ID_F"},
    {6, kMain, 3, Expect::Ring, "ComSet"},
    {8, kMain, 4, Expect::Button, "Into_form_F"},
    {1, kMain, 5, Expect::Button, "AutoScan"},
    {2, kMain, 6, Expect::ListBox, "ListClick"},
    {4, kMain, 7, Expect::Integer, "ComSet"},
    {7, kMain, 8, Expect::Ring, "ComSet"},
    {3, kMain, 9, Expect::Tab, "Commu_type_F"},
    {9, kMain, 10, Expect::Text, kNone},
    {10, kMain, 11, Expect::Timer, "T_Scan_Set_F"},
    {0, kMain, 12, Expect::Text, kNone},
};

}  // namespace panels_test
