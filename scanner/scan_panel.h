// The scanner panel: loading it with its menu bar, and the callbacks that end the program.
#pragma once

constexpr const char* kCommuPanelFile = "../ui/UART.uir";
constexpr int kCommuPanelId = 1;

// Binds the callback names of the panel file to the scanner's functions.
void Register_Scan_Callbacks(void);

// Loads panel 1 of "../ui/UART.uir" into gvCommu and its menu bar into gvMenu. Returns 1, or the
// negative status of the first call that failed; GetUILastErrorText() then gives the reason.
int Load_Commu_Panel(void);

int Commu_F(int panel, int event, void* callbackData, int eventData1, int eventData2);
void Exit_Commu_F(int menuBar, int menuItem, void* callbackData, int panel);

// Hides the scan-type tab (on its manual page) from users and agents; shows it to designers.
void User_Mask(int role);
