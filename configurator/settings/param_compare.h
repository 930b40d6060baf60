// Compare with instrument: a parameter file against what the instrument holds now, nothing written.
#pragma once

#include <string>
#include <vector>

#include "param_diff.h"

constexpr const char* kComparePanelFile = "../ui/Compare.uir";
enum Compare_ids { COMPARE_SUMMARY = 2, COMPARE_ROWS = 3, COMPARE_CLOSE = 4 };
// The difference table's columns: setting, address, file value, instrument value.
constexpr int COMPARE_COLUMNS = 4;

void Compare_F(int menuBar, int menuItem, void* callbackData, int panel);
int Compare_Panel_F(int panel, int event, void* callbackData, int eventData1, int eventData2);
int Compare_Close_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Shows rows in the compare window (opened when closed): its title, the summary line in colour and
// the four column captions (setting, address, first value, second value).
void Compare_show(const char* title, const char* summary, int colour, const char* const columns[COMPARE_COLUMNS],
                  const std::vector<Para_difference>& rows);

// The open result window's panel, 0 while it is closed.
int Compare_panel(void);
// The differences the last compare found (for the window and for tests).
const std::vector<Para_difference>& Compare_last_differences(void);
