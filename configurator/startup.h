// The configurator's start-up, panel start state, tab callback and role mask.
#pragma once

// Everything main does after the user interface exists; returns main's exit status.
int KT9M_main(void);
void CFG_Panel_initial(void);
void User_Mask(int role);
int TAB_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

#define LANG_FILE "Lang_type.txt"
#define SCANNER_EXE "KT9M_Scan"
