// The configurator's program-wide state; every value starts at 0 as the program expects.
#include "globals.h"

int gvUser = 0;
int gvLang = 0;
int gvCOM = 0;
int gvID = 0;
int gvHW = 0;
int gvFW = 0;
int gvlog_On = 0;
int gvlog_ADC_On = 0;
int gvT_paras_Act = 0;
int gvS_Para_addr = 0;
int gvS_Para_data = 0;
int gvBaud = 0;
int gvRTU = 0;
