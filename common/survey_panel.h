// The window of the survey, as both programs show it: the range, Start and Stop, a progress bar,
// a status line, the table of the instruments that answered, and picking one. What picking does,
// and which requests must rest while the survey runs, is each program's own (Survey_window_hooks).
#pragma once

#include <string>

#define SURVEY_PANEL_FILE "../ui/Survey.uir"

enum Survey_panel_ids {
  SURVEY_FROM = 2,
  SURVEY_TO = 3,
  SURVEY_START = 4,
  SURVEY_STOP = 5,
  SURVEY_PROGRESS = 6,
  SURVEY_STATUS = 7,
  SURVEY_TABLE = 8,
  SURVEY_PICK = 9,
  SURVEY_CLOSE = 10,
  SURVEY_TIMER = 11,
};
// The table's columns.
enum Survey_columns { SURVEY_COL_ID = 1, SURVEY_COL_MODEL, SURVEY_COL_HW, SURVEY_COL_FW, SURVEY_COL_TIME };

struct Survey_window_hooks {
  int (*port)(void);      // the port in use
  int (*knownId)(void);   // a device ID known to answer on that line (0 for none)
  int (*lang)(void);      // 0 English, 1 Traditional Chinese
  // Before the survey's first request (on = 1): every other request of the program rests and the
  // port is ready, else 0 with the reason in *why; after its last (on = 0) they resume.
  int (*hold)(int on, std::string* why);
  // The KT9M at `id` picked: 1 done (*done says what now, in the language shown), or 0 with the
  // reason in *why.
  int (*pick)(int id, std::string* done, std::string* why);
  const char* pickCaption[2];  // the pick button's caption, English and Chinese
  const char* pickTip[2];      // and its tooltip
};

// Opens the window (or brings it up when open) with the program's hooks; the panel, or the
// negative status of the load with a popup saying why.
int Survey_window_open(const Survey_window_hooks* hooks);
// The open window's panel, 0 while it is closed.
int Survey_window_panel(void);
// Puts the window's captions, tooltips and texts in the language the hooks give now.
void Survey_window_translate(void);
// The status line shown now (for the programs' own texts and tests).
std::string Survey_window_status(void);

int Survey_Panel_F(int panel, int event, void* callbackData, int eventData1, int eventData2);
int Survey_Start_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Survey_Stop_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Survey_Table_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Survey_Pick_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Survey_Close_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int Survey_Timer_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
