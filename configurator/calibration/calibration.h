// The calibration page's upper section: ADC-count reading, type and DP rings, calibration-point writes.
//
// The calibration room (calibration/): the calibration page. ADC counts, calibration points and
// the temperature offset (Tr). It may use live/, settings/, link/ and base/.
#pragma once

extern int gvCali_type;      // input type code of the last type change or calibration request
extern int gvCali_addr;      // register of the pending calibration write
extern int gvCali_data;      // scaled value of the pending calibration write
extern int gvCali_Msg_Ctrl;  // channel calibration message (control ID) the pending write reports into

// The calibration point register of channel 1..5 for input type 1, 4 or 5, low (high 0) or high
// (high 1); -1 for a type that cannot be calibrated or a channel outside 1..5.
int Cali_point_register(int channel, int type, int high);

int btn_R_ADC_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int R_ADC_T_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Cali_type_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Cali_DP_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int btn_Save_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int W_Cali_Cmd_T_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
