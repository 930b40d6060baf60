// The live PV monitor of the main panel.
#pragma once

extern int gvMB_RW_Err_Cnt;  // consecutive failed reads

int R_PV_btn_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int T_PV_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
