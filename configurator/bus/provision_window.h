// Tools > "Provision instruments...": one parameter file to the KT9M instruments the last survey
// found on this line, after one confirmation, with a summary and the provisioning report.
#pragma once

#include <cstddef>

#include "provision.h"
#include "ui.h"

// Menu bar ID of the Tools menu's item.
enum Provision_menu_ids { MENU_PROVISION = 65 };

// The window: "../ui/Provision.uir", panel 1; the report's questions, panel 2.
constexpr const char* kProvisionPanelFile = "../ui/Provision.uir";
enum Provision_panel_ids {
  PROVISION_FILE_BUTTON = 2,
  PROVISION_FILE = 3,
  PROVISION_HEADING = 4,
  PROVISION_LIST = 5,
  PROVISION_GO = 6,
  PROVISION_PROGRESS = 7,
  PROVISION_SUMMARY = 8,
  PROVISION_REPORT = 9,
  PROVISION_CLOSE = 10,
  PROVISION_TIMER = 11,
};
enum Provision_report_panel_ids {
  PROVISION_REPORT_LINE = 2,
  PROVISION_REPORT_SITE = 3,
  PROVISION_REPORT_TECHNICIAN = 4,
  PROVISION_REPORT_WRITE = 5,
  PROVISION_REPORT_CANCEL = 6,
};
// Summary table columns.
enum Provision_summary_columns { PROVISION_COLUMN_ID = 1, PROVISION_COLUMN_FIRMWARE, PROVISION_COLUMN_RESULT };

// The callbacks of the window and the menu item, for the shell to register.
const UICallbackEntry* Provision_callbacks(std::size_t* count);

void Provision_F(int menuBar, int menuItem, void* callbackData, int panel);
int Provision_Panel_F(int panel, int event, void* callbackData, int eventData1, int eventData2);
int Provision_File_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Provision_Pick_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Provision_Go_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Provision_Timer_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Provision_Report_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Provision_Close_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Provision_Report_Panel_F(int panel, int event, void* callbackData, int eventData1, int eventData2);
int Provision_Report_Write_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Provision_Report_Cancel_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The window (0 when it is not open), its report window, and the last run it made.
int Provision_panel(void);
int Provision_report_panel(void);
const Provision_run& Provision_window_run(void);
// 1 while a run reads or writes instruments.
int Provision_busy(void);

// Puts the menu item's caption (and the open window's texts) in the language.
void Provision_menu_Trans(int lang);
