// The configurator's start-up, panel start state, tab callback and role mask.
//
// The shell room (shell/): the program itself. main and the start order, the main panel and its
// callbacks, the menus, the two-language captions, what each role sees, the failure banner, and
// recording kept across a hand-over to the scanner. It may use every room of the configurator.
#pragma once

// Everything main does after the user interface exists; returns main's exit status.
int KT9M_main(void);
void CFG_Panel_initial(void);
void User_Mask(int role);
int TAB_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

#define LANG_FILE "Lang_type.txt"
#define SCANNER_EXE "KT9M_Scan"
