// The scanner's port: the user's settings, their file, opening and reopening, the panel's callbacks.
#pragma once

#define COM_STAT_FILE "Com_Stat_Used.txt"
#define SCAN_TYPE_FILE "Scan_type_Used.txt"

// Port time-outs: the user's settings, and every opening the search does.
constexpr double kUserComTimeout = 0.5;
constexpr double kSearchComTimeout = 0.2;

// Reads "Com_Stat_Used.txt" into gvComstat and test-opens the port. 1 usable, -1 no file, -2 the
// port does not open, -3 a frame format or baud-rate index the system does not have.
int Get_Used_ComStat(void);
// Port number control, baud ring and frame-format ring into gvComstat and the file.
void Get_ComStat_from_Ctrl(void);
// Port number, baud-rate index and frame-format index into the three controls.
void Set_ComStat_to_Ctrl(const int comstat[5]);
// Opens port comstat[0] with the settings (time-out 0.5 s): 0, or the negative status.
int Set_Open_ComPort(const int comstat[5]);
// Why the last opening with the user's settings failed; empty after one that succeeded.
const char* Open_failure_reason(void);
// 0: close gvCOM ("Close COM PORT"). 1: save the controls' settings and open the port with them.
int Switch_dev_com(int on);
// Reopens gvCOM for the search (time-out 0.2 s): 1, or the negative status ("Open COM NG").
// With `show`, the "Scan COM..." text names the trial.
int Set_COM_Setting(int baudIndex, int frameIndex, int show);

int ComSet(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ID_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ListClick(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Commu_type_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
