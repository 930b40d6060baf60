// The scanner's control registry: logical index 0..15 to (handle global, control ID).
#include "ctrl_access.h"
#include "handles_scan.h"

int gvCommu = 0;
int gvMenu = 0;

namespace {

constexpr Ctrl_Entry kCtrlTable[] = {
    // 0 title, 1 port list refresh, 2 port list, 3 scan-type tab, 4 port number, 5 device ID,
    // 6 baud ring, 7 frame-format ring, 8 START, 9 status text, 10 scan timer
    {&gvCommu, 12}, {&gvCommu, 5}, {&gvCommu, 6}, {&gvCommu, 9}, {&gvCommu, 7}, {&gvCommu, 2},
    {&gvCommu, 3}, {&gvCommu, 8}, {&gvCommu, 4}, {&gvCommu, 10}, {&gvCommu, 11},
    // 11 File, 12 Exit, 13 Language, 14 English, 15 Traditional chinese
    {&gvMenu, 2}, {&gvMenu, 3}, {&gvMenu, 4}, {&gvMenu, 5}, {&gvMenu, 6},
};

constexpr int kCtrlCount = static_cast<int>(sizeof kCtrlTable / sizeof kCtrlTable[0]);
static_assert(kCtrlCount == 16, "the scanner names 16 controls, 0 to 15");

}  // namespace

int search_Handle_Ctrl(int index, int pair[2])
{
  return Ctrl_Table_Lookup(kCtrlTable, kCtrlCount, index, pair);
}
