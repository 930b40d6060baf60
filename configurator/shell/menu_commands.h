// The configurator's menu bar commands.
#pragma once

// Menu bar IDs of the main panel.
enum Menu_ids {
  MENU_FILE = 2, MENU_EXIT = 3,
  MENU_PV = 4, MENU_PV_LOG = 5, MENU_OPEN_PV_LOGS = 6,
  MENU_ADC = 7, MENU_ADC_LOG = 8, MENU_OPEN_ADC_LOGS = 9,
  MENU_SETTING = 10, MENU_COM_PORT = 11,
  MENU_LANGUAGE = 12, MENU_ENGLISH = 13, MENU_CHINESE = 14,
  MENU_FW = 15, MENU_FW_VERSION = 16,
};

void Exit_F(int menuBar, int menuItem, void* callbackData, int panel);
void PV_log_F(int menuBar, int menuItem, void* callbackData, int panel);
void ADC_Cnt_log_F(int menuBar, int menuItem, void* callbackData, int panel);
void Open_PV_log_F(int menuBar, int menuItem, void* callbackData, int panel);
void Open_ADC_logs_F(int menuBar, int menuItem, void* callbackData, int panel);
void Scan_F(int menuBar, int menuItem, void* callbackData, int panel);
void lang_F(int menuBar, int menuItem, void* callbackData, int panel);

// A record line could not be written (adc 0 for the PV records, 1 for the ADC counts): that
// recording stops, its check mark goes and the parameter status line says why and what to do,
// so no hour of records goes missing unseen. reason names the file and the cause.
void Recording_failed(int adc, const char* reason);

// Closes the port, discards the main panel and ends the loop: File > Exit and the close box.
void Close_and_quit(void);
// Before the program ends (File > Exit, the close box, the hand-over to the scanner): while a
// loaded settings file has not been written, asks whether to go on; 1 to go on, 0 to stay.
int Leaving_confirmed(int toScanner);
