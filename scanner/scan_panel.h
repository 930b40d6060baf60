// The scanner panel: loading it with its menu bar, its control IDs, the status line, the callbacks
// that end the program.
#pragma once

constexpr const char* kCommuPanelFile = "../ui/UART.uir";
constexpr int kCommuPanelId = 1;

// Control IDs of the scanner panel.
enum Commu_ctrl {
  COMMU_ID = 2,         // device ID numeric
  COMMU_BAUD = 3,       // baud ring, index 0..4
  COMMU_START = 4,      // START (F5)
  COMMU_REFRESH = 5,    // "Scan Com Port"
  COMMU_LIST = 6,       // port list: text the friendly name, value the port number
  COMMU_COM = 7,        // port number numeric
  COMMU_RTU = 8,        // frame-format ring, index 0..3
  COMMU_SCAN_TYPE = 9,  // tab: page 0 manual, page 1 automatic search
  COMMU_STATUS = 10,    // status line
  COMMU_TIMER = 11,     // scan timer
  COMMU_TITLE = 12,
  COMMU_PROGRESS = 13,  // how far the search is: "step n of 20"
  COMMU_STOP = 14,      // stops the search as Escape does; shown while it runs
};
// Menu items of its menu bar.
enum Commu_menu { COMMU_MENU_EXIT = 3, COMMU_MENU_ENGLISH = 5, COMMU_MENU_CHINESE = 6, COMMU_MENU_TOOLS = 7,
                  COMMU_MENU_SURVEY = 8 };

// Binds the callback names of the panel file to the scanner's functions.
void Register_Scan_Callbacks(void);

// Loads panel 1 of "../ui/UART.uir" into gvCommu and its menu bar into gvMenu. Returns 1, or the
// negative status of the first call that failed, with the reason in Load_Commu_Panel_error(). A
// panel file lacking a control or menu item the scanner addresses is refused, naming it, and
// nothing of it stays loaded.
int Load_Commu_Panel(void);
const char* Load_Commu_Panel_error(void);

// Puts a text on the status line; a colour of -1 keeps the line's colour.
void Show_status(const char* text, int color);
// The same with a reason after the documented text: "<text>: <reason>" (just the text when the
// reason is empty).
void Show_status_reason(const char* text, const char* reason, int color);

int Commu_F(int panel, int event, void* callbackData, int eventData1, int eventData2);
void Exit_Commu_F(int menuBar, int menuItem, void* callbackData, int panel);

// Hides the scan-type tab (on its manual page) from users and agents; shows it to designers.
void User_Mask(int role);
