// The live PV monitor of the main panel.
//
// The live-values room (live/): the monitor, the PV and ADC-count record files and their CSV
// export, the trend and its window, the traffic window. It may use settings/, link/ and base/.
#pragma once

#include <cstddef>

extern int gvMB_RW_Err_Cnt;  // consecutive failed reads

int R_PV_btn_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int T_PV_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// How the last tick of the monitor timer ended, for a caller that reads the panel after it: the
// PV displays hold this tick's values from MONITOR_TICK_PVS on, the alarm indicators only with
// MONITOR_TICK_ALL.
enum Monitor_tick_result {
  MONITOR_TICK_NONE = 0,  // no tick yet
  MONITOR_TICK_NOT_KT9M,  // another model answered the identification
  MONITOR_TICK_FAILED,    // the DP or PV read failed (a failed identification does not end a tick)
  MONITOR_TICK_PVS,       // PVs read; an ADC-count, unit or alarm-status read did not answer
  MONITOR_TICK_ALL,       // every read of the tick answered
};
int Monitor_last_tick(void);

// The monitor status text of a read that keeps failing ("Read Error"), in language 0 (English) or
// 1 (Traditional Chinese), whichever is shown now.
const char* Monitor_read_error_text(int lang);

// A raw PV register as the monitor shows it at a DP code: the text, its colour (red for "OPEN"
// and "ADER", blue otherwise) as the result, and the value into *pv. The calibration page shows
// its PVs the same way.
int Format_pv(int raw, int dp, char* text, size_t size, float* pv);
