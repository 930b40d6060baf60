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

// An instrument the survey of the line found at `id` with identification `mcode` (hardware code
// in the high byte): its link registers read there, then the same hand-over to the configurator
// as a search that found it. False when it is no KT9M or its link registers do not read; the
// status line says why.
bool Take_surveyed(int id, int mcode);

int T_Scan_Set_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// The search's own captions (the Stop button) in language 0 or 1; the documented relabelling
// leaves them alone.
void Search_captions(int lang);
// The Stop button shown while the search runs: the same as Escape.
int Stop_search_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
