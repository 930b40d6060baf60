// Staging parameter actions for the parameter timer: read all, write all, single writes.
#pragma once

enum Paras_action { PARAS_IDLE = 0, PARAS_READ_ALL = 1, PARAS_WRITE_ALL = 2, PARAS_SINGLE_WRITE = 3 };

// Stops the monitor timer, records the action and shows its text in blue in the parameter
// status text, then enables the parameter timer, whose next tick carries it out.
void Stage_Paras_Action(int action, const char* text);

int R_PARA_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

int W_PARA_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int P1_Paras_Set_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int P2_Paras_Set_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int P3_Paras_Set_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int RSP_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int initial_Paras_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int T_RW_Paras_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
