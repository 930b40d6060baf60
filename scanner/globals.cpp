// The scanner's program-wide state; every value starts at 0 as the program expects.
#include "scan_globals.h"

int gvUser = 0;
int gvLang = 0;
int gvID = 0;
int gvCOM = 0;
int gvComstat[5] = {0, 0, 0, 0, 0};
int gvBaud_idx = 0;
int gvRTU = 0;
int gvHW = 0;
int gvFW = 0;
