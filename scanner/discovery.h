// Serial port discovery: the device list, the port files, the port list Prolific ports first.
#pragma once

#define ALL_DEV_FILE "All_DEV.txt"
#define ALL_COM_FILE "ALL_COM.txt"
#define PROLIFIC_COM_FILE "ALL_Prolific_COM.txt"
#define NOT_PROLIFIC_COM_FILE "ALL_Not_Prolific_COM.txt"
#define COM_NUM_FILE "Com_Num.txt"

// A line of the port files holds at most this many characters.
constexpr int kPortLineSize = 259;

// Port number 1..256 of the first "(" ... "C" ... "O" ... "M" digits ")" in the line, else 0.
int find_COMx(const char* line);
// 1 when the line contains "Prolific" (case-sensitive), else 0.
int find_COMx_Prolific(const char* line);

// Filters "All_DEV.txt" into the four port files, test-opens every port and fills the port list
// (Prolific first) and the port number control. Ports left out for a reason the user can fix are
// named in one popup afterwards, each port and reason once per run of the program.
void ComPort_ToList(int panel, int listCtrl, int comCtrl);
// A new run of the program: everything the discovery said may be said again.
void Discovery_new_run(void);

// Puts the last openable port of "ALL_Prolific_COM.txt" into the port number control. Returns 1
// when the file was read, 0 when it cannot be opened.
int Get_Prolific_COM_to_use(void);

// "Scan Com Port": the discovery again.
int AutoScan(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
