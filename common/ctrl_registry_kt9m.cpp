// The configurator's control registry: logical index 0..139 to (handle global, control ID).
#include "ctrl_access.h"
#include "handles_kt9m.h"

int gvPanel = 0;
int gvMenu = 0;
int gvPage1 = 0;
int gvPage2 = 0;
int gvPage3 = 0;
int gvCali = 0;

namespace {

constexpr Ctrl_Entry kCtrlTable[] = {
    // 0 title; 1-5 PV of channels 1-5; 6, 7 alarm outputs; 8 "Alarm State"
    {&gvPanel, 3},
    {&gvPanel, 13}, {&gvPanel, 10}, {&gvPanel, 9}, {&gvPanel, 8}, {&gvPanel, 7},
    {&gvPanel, 30}, {&gvPanel, 29},
    {&gvPanel, 21},
    // 9-18 alarm state LEDs, bits 0-9
    {&gvPanel, 39}, {&gvPanel, 37}, {&gvPanel, 35}, {&gvPanel, 33}, {&gvPanel, 31},
    {&gvPanel, 40}, {&gvPanel, 38}, {&gvPanel, 36}, {&gvPanel, 34}, {&gvPanel, 32},
    // 19 monitor toggle, 20 monitor timer, 21 monitor status, 22 tab control
    {&gvPanel, 6}, {&gvPanel, 23}, {&gvPanel, 22}, {&gvPanel, 5},
    // 23 read all, 24 write all, 25 parameter timer, 26 parameter status, 27 progress
    {&gvPanel, 2}, {&gvPanel, 4}, {&gvPanel, 26}, {&gvPanel, 25}, {&gvPanel, 18},
    // 28-32 PV offsets; 33 channel count; 34 scan time; 35 lock
    {&gvPage1, 27}, {&gvPage1, 25}, {&gvPage1, 24}, {&gvPage1, 21}, {&gvPage1, 20},
    {&gvPage1, 3}, {&gvPage1, 2}, {&gvPage1, 14},
    // 36, 37 alarm 1 function and mode; 38 hysteresis; 39-43 set points
    {&gvPage1, 36}, {&gvPage1, 39}, {&gvPage1, 38},
    {&gvPage1, 28}, {&gvPage1, 23}, {&gvPage1, 15}, {&gvPage1, 9}, {&gvPage1, 8},
    // 44 alarm timer unit; 45, 46 alarm 2 function and mode; 47 hysteresis; 48-52 set points
    {&gvPage1, 16},
    {&gvPage1, 19}, {&gvPage1, 26}, {&gvPage1, 22},
    {&gvPage1, 10}, {&gvPage1, 7}, {&gvPage1, 6}, {&gvPage1, 5}, {&gvPage1, 4},
    // 53 device address; 54 baud; 55 data format
    {&gvPage1, 13}, {&gvPage1, 12}, {&gvPage1, 11},
    // 56-60 input type; 61-65 unit; 66-70 decimal point
    {&gvPage2, 40}, {&gvPage2, 35}, {&gvPage2, 34}, {&gvPage2, 33}, {&gvPage2, 32},
    {&gvPage2, 30}, {&gvPage2, 29}, {&gvPage2, 28}, {&gvPage2, 26}, {&gvPage2, 25},
    {&gvPage2, 42}, {&gvPage2, 36}, {&gvPage2, 31}, {&gvPage2, 24}, {&gvPage2, 22},
    // 71-75 linear low; 76-80 linear high; 81-85 cut; 86-90 RSP
    {&gvPage2, 11}, {&gvPage2, 10}, {&gvPage2, 8}, {&gvPage2, 6}, {&gvPage2, 4},
    {&gvPage2, 9}, {&gvPage2, 7}, {&gvPage2, 5}, {&gvPage2, 3}, {&gvPage2, 2},
    {&gvPage2, 41}, {&gvPage2, 39}, {&gvPage2, 37}, {&gvPage2, 27}, {&gvPage2, 21},
    {&gvPage2, 38}, {&gvPage2, 23}, {&gvPage2, 19}, {&gvPage2, 15}, {&gvPage2, 12},
    // 91-94 special settings; 95 initialize; 96-99 flags and I2C link
    {&gvPage3, 12}, {&gvPage3, 13}, {&gvPage3, 11}, {&gvPage3, 14},
    {&gvPage3, 4},
    {&gvPage3, 7}, {&gvPage3, 10}, {&gvPage3, 9}, {&gvPage3, 8},
    // 100-104 calibration PVs; 105-109 calibration types; 110-114 calibration DPs
    {&gvCali, 10}, {&gvCali, 7}, {&gvCali, 6}, {&gvCali, 5}, {&gvCali, 4},
    {&gvCali, 61}, {&gvCali, 60}, {&gvCali, 59}, {&gvCali, 58}, {&gvCali, 57},
    {&gvCali, 36}, {&gvCali, 33}, {&gvCali, 30}, {&gvCali, 20}, {&gvCali, 18},
    // 115-129 menus and items: File, Exit, PV, PV log, Open PV logs, ADC, ADC Cnt log,
    // Open_ADC_logs, Setting, Com Port, Language, English, Traditional chinese, FW, version
    {&gvMenu, 2}, {&gvMenu, 3}, {&gvMenu, 4}, {&gvMenu, 5}, {&gvMenu, 6},
    {&gvMenu, 7}, {&gvMenu, 8}, {&gvMenu, 9}, {&gvMenu, 10}, {&gvMenu, 11},
    {&gvMenu, 12}, {&gvMenu, 13}, {&gvMenu, 14}, {&gvMenu, 15}, {&gvMenu, 16},
    // 130-134 page 0 headings; 135-137 page 1 headings; 138, 139 page 2 headings
    {&gvPage1, 33}, {&gvPage1, 31}, {&gvPage1, 18}, {&gvPage1, 37}, {&gvPage1, 29},
    {&gvPage2, 20}, {&gvPage2, 17}, {&gvPage2, 18},
    {&gvPage3, 3}, {&gvPage3, 6},
};

constexpr int kCtrlCount = static_cast<int>(sizeof kCtrlTable / sizeof kCtrlTable[0]);
static_assert(kCtrlCount == 140, "the configurator names 140 controls, 0 to 139");

}  // namespace

int search_Handle_Ctrl(int index, int pair[2])
{
  return Ctrl_Table_Lookup(kCtrlTable, kCtrlCount, index, pair);
}
