// The automatic search of baud rate and frame format, one combination per scan-timer tick.
#pragma once

// Service settings the instrument answers at between the scan entry and scan exit commands.
constexpr int kServiceBaudIndex = 0;
constexpr int kServiceFrameIndex = 0;
constexpr int kServiceId = 1;

// START on the "Auto" page: dims the tab, opens the port with the controls' settings and starts
// the timer at the first combination. Does not start (red status with the reason) when
// KT9M_Setup.ini lacks the scan entry or scan exit value.
void Start_search(void);
// Escape or Stop while the search runs: the port closed, the tab undimmed, the timer off.
void Stop_search_by_user(void);

int T_Scan_Set_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The search's own captions (the Stop button) in language 0 or 1; the documented relabelling
// leaves them alone.
void Search_captions(int lang);
// The Stop button shown while the search runs: the same as Escape.
int Stop_search_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
