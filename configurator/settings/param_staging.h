// Staging parameter actions for the parameter timer: read all, write all, single writes.
//
// The settings room (settings/): the instrument's parameters. The register map, read all, write
// all and its question, decimal points, the parameter pages, their staging and timer, tooltips,
// long operations, parameter files, compare and differences. It may use link/ and base/.
#pragma once

#include <string>

enum Paras_action { PARAS_IDLE = 0, PARAS_READ_ALL = 1, PARAS_WRITE_ALL = 2, PARAS_SINGLE_WRITE = 3 };

// Stops the monitor timer, records the action and shows its text in blue in the parameter
// status text, then enables the parameter timer, whose next tick carries it out.
void Stage_Paras_Action(int action, const char* text);

// The setting a single write about to be staged sets, as the user reads it ("A1S2 = 60.0 °C"),
// and the logical index of its control; its result names it. Index 0 and "" for none.
void Stage_single_setting(int index, const char* what);
int Staged_setting_index(void);
const char* Staged_setting_text(void);

int R_PARA_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

int W_PARA_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int P1_Paras_Set_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int P2_Paras_Set_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int P3_Paras_Set_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int RSP_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int initial_Paras_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int T_RW_Paras_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// What a room above does when a staged read all or write all has run, while the line is still
// held: ok says whether it succeeded. After a write all it may add to the status after the
// documented text (*added, e.g. ", verified") and change its colour (*colour).
typedef void (*Paras_done_hook)(int action, int ok, std::string* added, int* colour);
void Paras_done_hook_set(Paras_done_hook hook);

// Texts of the parameter status text, in the language of gvLang.
enum Paras_text {
  PARAS_TXT_READING = 0,
  PARAS_TXT_WRITING,
  PARAS_TXT_WRITING_RSP,  // the same in both languages
  PARAS_TXT_INITIALIZE,   // the same in both languages
  PARAS_TXT_READ_ALL_OK,
  PARAS_TXT_READ_ALL_ERROR,
  PARAS_TXT_WRITE_ALL_OK,
  PARAS_TXT_WRITE_ALL_ERROR,
  PARAS_TXT_WRITE_OK,
  PARAS_TXT_WRITE_ERROR,
  PARAS_TXT_INITIALIZE_OK,
  PARAS_TXT_IDLE,
  PARAS_TXT_NO_INIT_KEY,
  PARAS_TXT_READ_ALL_FIRST,   // write all refused: the pages hold no values the user stands behind
  PARAS_TXT_CONFIRM_INIT,     // the question asked before the initialize command
  PARAS_TXT_COUNT
};
const char* Paras_status_text(int text);
// The same in language 0 (English) or 1 (Traditional Chinese), whichever is shown now.
const char* Paras_status_text_in(int text, int lang);
// Sets the parameter status text (logical index 26) and its colour.
void Show_Paras_status(int text, int colour);
// The same with a reason after the text ("Write Error: no reply from device 1 ...").
void Show_Paras_status_reason(int text, int colour, const char* reason);
