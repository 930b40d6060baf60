// The traffic window: every Modbus exchange as a row, counters, pause, clear and save.
#pragma once

constexpr const char* kTrafficPanelFile = "../ui/Traffic.uir";
enum Traffic_ids { TRAFFIC_ROWS = 2, TRAFFIC_COUNTERS = 3, TRAFFIC_PAUSE = 4, TRAFFIC_CLEAR = 5, TRAFFIC_SAVE = 6,
                   TRAFFIC_TIMER = 7 };

void Traffic_F(int menuBar, int menuItem, void* callbackData, int panel);
int Traffic_Panel_F(int panel, int event, void* callbackData, int eventData1, int eventData2);
int Traffic_Pause_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Traffic_Clear_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Traffic_Save_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Traffic_Timer_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The open window's panel, 0 while it is closed.
int Traffic_panel(void);
