// The calibration page's Tr section: reading Tr and its offset, manual and automatic offset setting.
#pragma once

#define TEMPER_AROUND_FILE "Temper_around.txt"

extern int gvTr_offset_in_T;  // an offset typed while the Tr read timer runs waits for its next tick

int Tr_Auto_click_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Temper_around_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int TRoffset_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Auto_adj_Tr_btn_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int R_Tr_btn_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int R_Tr_T_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Auto_Tr_T_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
