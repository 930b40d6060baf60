// The survey's window, shared by both programs: driven by its timer, a few device IDs per tick, so
// the window repaints and Escape stops it between requests.
#include "survey_panel.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "modbus.h"
#include "modbus_reason.h"
#include "rs232.h"
#include "survey.h"
#include "ui.h"
#include "util.h"

namespace {

// Handle of the loaded survey panel; 0 while the window is closed, which both the timer and the
// pick check before touching controls.
int gvSurvey_Panel = 0;
const Survey_window_hooks* gvHooks = nullptr;
// Set only after the hold hook agreed, so Release_hold calls hold(0) once for each hold(1) that
// succeeded.
int gvHolding = 0;       // the program's other requests rest for the survey
// Table rows are 1-based and mirror the first gvShown_Rows entries of Survey_last, so Show_rows
// only appends the finds after them.
int gvShown_Rows = 0;    // finds already in the table
// Built once in Finish for both languages, so a change of language only picks the other string and
// never re-derives the end.
std::string gvEnd_Text[2];  // how the last survey ended, in both languages; empty before one ended
int gvEnd_Colour = UI_BLACK;
// Show_state shows a non-empty note instead of the running or ended state. Only Start_survey and
// Survey_window_open clear it.
std::string gvNote[2];   // a message of the window's own (a refusal, a pick), replacing the state

// A tick asks IDs for this long at most, so Escape and the repaint wait no longer.
constexpr std::chrono::milliseconds kTickBudget{100};

struct Text2 {
  const char* text[2];
  // Any language other than 1 falls back to English, so an unexpected language value still finds a
  // string.
  const char* in(int lang) const { return text[lang == 1 ? 1 : 0]; }
};

constexpr Text2 kTitle{{"Instruments on this line", "此線路上的儀表"}};
struct Caption {
  int id;
  Text2 label;
  Text2 tip;
};
constexpr Caption kCaptions[] = {
    {SURVEY_FROM,
     {{"From ID", "起始位址"}},
     {{"First device ID to ask, 1 to 247 (0, the broadcast, is never asked)",
       "第一個詢問的裝置位址，1 至 247（廣播位址 0 從不詢問）"}}},
    {SURVEY_TO, {{"To ID", "結束位址"}}, {{"Last device ID to ask, 1 to 247", "最後一個詢問的裝置位址，1 至 247"}}},
    {SURVEY_START,
     {{"Start", "開始"}},
     {{"Reads the identification register at each device ID of the range; nothing is written",
       "讀取範圍內每個裝置位址的識別暫存器；不寫入任何資料"}}},
    {SURVEY_STOP,
     {{"Stop (Esc)", "停止 (Esc)"}},
     {{"Stops after the device ID being asked (Escape does the same); what was found stays listed",
       "詢問中的位址結束後停止（Esc 鍵亦同）；已找到的儀表保留在表中"}}},
    {SURVEY_PROGRESS,
     {{"IDs asked", "已詢問的位址"}},
     {{"How many device IDs of the range have been asked", "範圍內已詢問的裝置位址數"}}},
    {SURVEY_STATUS,
     {{"", ""}},
     {{"What the survey is doing, how long it waits for an answer, and how it ended",
       "目前的動作、等待回應的時間，以及結束的原因"}}},
    {SURVEY_TABLE,
     {{"Instruments that answered", "有回應的儀表"}},
     {{"Every device ID that answered; select a KT9M row to use that instrument (a double click picks it)",
       "每個有回應的裝置位址；選擇 KT9M 的列以使用該儀表（按兩下即選用）"}}},
    {SURVEY_CLOSE,
     {{"Close", "關閉"}},
     {{"Closes the window; a survey still running stops first", "關閉視窗；執行中的搜尋會先停止"}}},
};
constexpr Text2 kColumns[] = {{{"ID", "位址"}},
                              {{"model", "型號"}},
                              {{"hardware code", "硬體代碼"}},
                              {{"firmware", "韌體"}},
                              {{"response time (ms)", "回應時間 (ms)"}}};

// Without hooks, or without a language hook, the window is English.
int Lang(void) { return gvHooks != nullptr && gvHooks->lang != nullptr ? gvHooks->lang() : 0; }

std::string Found_text(int count, int port, int lang) {
  // The Chinese text has no plural, so only the English one chooses between "instrument" and
  // "instruments" on the count.
  if (lang == 1) return FormatText("在 COM%d 上找到 %d 台儀表", port, count);
  return FormatText(count == 1 ? "%d instrument found on COM%d" : "%d instruments found on COM%d", count, port);
}

std::string Timeout_text(int lang) {
  int learnt = 0;
  const double seconds = Survey_timeout(&learnt);
  // A learnt time-out is shown to a tenth of a millisecond; the port's own time-out is shown in
  // whole milliseconds.
  if (learnt) return FormatText(lang == 1 ? "逾時 %.1f ms（由回應學得）" : "time-out %.1f ms, learnt from the answers", seconds * 1000);
  return FormatText(lang == 1 ? "逾時 %.0f ms（連接埠本身的逾時，尚無回應）" : "time-out %.0f ms, the port's own until an answer comes",
                seconds * 1000);
}

void Set_status(const std::string& text, int colour) {
  SetCtrlAttribute(gvSurvey_Panel, SURVEY_STATUS, ATTR_TEXT_COLOR, colour);
  SetCtrlVal(gvSurvey_Panel, SURVEY_STATUS, text.c_str());
}

// The status line from the survey's state: what it asks now, or how it ended.
void Show_state(void) {
  const int lang = Lang();
  // A refusal or a pick stays visible, even over the progress of a survey, until the next Start
  // clears it.
  if (!gvNote[0].empty()) return Set_status(gvNote[lang == 1 ? 1 : 0], gvEnd_Colour);
  if (Survey_running()) {
    int asked = 0, total = 0;
    Survey_progress(&asked, &total);
    const int id = Survey_asking();
    std::string text;
    if (Survey_learning()) {
      text = FormatText(lang == 1 ? "由裝置位址 %d 學習線路的回應時間；%s" : "Learning the line's answer time from device ID %d; %s", id,
                    Timeout_text(lang).c_str());
    } else {
      // The step about to run asks the next ID, so the position shown is asked + 1. With 4 of 10
      // IDs asked it reads "5 of 10".
      text = FormatText(lang == 1 ? "詢問裝置位址 %d（第 %d 個，共 %d 個）；%s" : "Asking device ID %d (%d of %d); %s", id, asked + 1,
                    total, Timeout_text(lang).c_str());
    }
    return Set_status(text, UI_BLUE);
  }
  Set_status(gvEnd_Text[lang == 1 ? 1 : 0], gvEnd_Colour);
}

void Show_progress(void) {
  int asked = 0, total = 0;
  Survey_progress(&asked, &total);
  // The bar's maximum is set only for a non-empty range, so it never gets a maximum of 0.
  if (total > 0) SetCtrlAttribute(gvSurvey_Panel, SURVEY_PROGRESS, ATTR_MAX_VALUE, total);
  SetCtrlVal(gvSurvey_Panel, SURVEY_PROGRESS, asked);
}

void Fill_row(int row, const Survey_found& f, int lang) {
  const int panel = gvSurvey_Panel;
  SetTableCellVal(panel, SURVEY_TABLE, MakePoint(SURVEY_COL_ID, row), std::to_string(f.id).c_str());
  SetTableCellVal(panel, SURVEY_TABLE, MakePoint(SURVEY_COL_MODEL, row), Survey_model_text(f, lang).c_str());
  SetTableCellAttribute(panel, SURVEY_TABLE, MakePoint(SURVEY_COL_MODEL, row), ATTR_TEXT_COLOR,
                        f.kt9m ? UI_BLACK : UI_RED);
  // Exception replies carry -1 for hardware and firmware, and those cells show "-" instead of a
  // number.
  SetTableCellVal(panel, SURVEY_TABLE, MakePoint(SURVEY_COL_HW, row), f.hw >= 0 ? FormatText("0x%02X", f.hw).c_str() : "-");
  SetTableCellVal(panel, SURVEY_TABLE, MakePoint(SURVEY_COL_FW, row), f.fw >= 0 ? FormatText("V%02X", f.fw).c_str() : "-");
  // The response time is kept in seconds and shown in milliseconds; 0.0123 s shows as "12.3".
  SetTableCellVal(panel, SURVEY_TABLE, MakePoint(SURVEY_COL_TIME, row), FormatText("%.1f", f.seconds * 1000).c_str());
}

// Rows for the finds the table does not show yet.
void Show_rows(void) {
  const std::vector<Survey_found>& found = Survey_last(nullptr);
  const int count = static_cast<int>(found.size());
  if (count <= gvShown_Rows) return;
  // Rows are appended at the end (-1). With 2 rows shown and 5 finds, 3 rows are inserted and rows
  // 3 to 5 are filled from found[2] to found[4].
  InsertTableRows(gvSurvey_Panel, SURVEY_TABLE, -1, count - gvShown_Rows);
  for (int row = gvShown_Rows + 1; row <= count; ++row) Fill_row(row, found[static_cast<size_t>(row - 1)], Lang());
  gvShown_Rows = count;
}

// The KT9M of the selected row, or nullptr when the selection is none or another instrument.
const Survey_found* Selected_kt9m(void) {
  Point cell = MakePoint(0, 0);
  if (GetActiveTableCell(gvSurvey_Panel, SURVEY_TABLE, &cell) < 0) return nullptr;
  const std::vector<Survey_found>& found = Survey_last(nullptr);
  // The row must lie within both the table and the list, because the list is cleared when a new
  // survey begins, before the table's rows are deleted.
  if (cell.y < 1 || cell.y > gvShown_Rows || cell.y > static_cast<int>(found.size())) return nullptr;
  const Survey_found& f = found[static_cast<size_t>(cell.y - 1)];
  // Only a KT9M can be picked; a row with another instrument or an exception gives nullptr, and
  // Pick stays dimmed.
  return f.kt9m ? &f : nullptr;
}

// Only what can act now is offered: Start and the range while idle, Stop while running, the pick
// with a KT9M row selected and the survey at rest.
void Show_controls(void) {
  const int running = Survey_running();
  SetCtrlAttribute(gvSurvey_Panel, SURVEY_START, ATTR_DIMMED, running);
  SetCtrlAttribute(gvSurvey_Panel, SURVEY_FROM, ATTR_DIMMED, running);
  SetCtrlAttribute(gvSurvey_Panel, SURVEY_TO, ATTR_DIMMED, running);
  SetCtrlAttribute(gvSurvey_Panel, SURVEY_STOP, ATTR_DIMMED, !running);
  // Picking is offered only at rest, because the pick hook may use the port the survey holds.
  SetCtrlAttribute(gvSurvey_Panel, SURVEY_PICK, ATTR_DIMMED, running || Selected_kt9m() == nullptr);
}

void Release_hold(void) {
  if (!gvHolding) return;
  gvHolding = 0;
  std::string ignored;
  if (gvHooks != nullptr && gvHooks->hold != nullptr) gvHooks->hold(0, &ignored);
}

// After the last request: the end's texts in both languages, the program's requests resumed.
void Finish(void) {
  // The timer goes off first so no later tick steps a survey that has ended.
  SetCtrlAttribute(gvSurvey_Panel, SURVEY_TIMER, ATTR_ENABLED, 0);
  // Both the last finds and the final count are drawn before the end text, which quotes that
  // count.
  Show_rows();
  Show_progress();
  int port = 0;
  const int count = static_cast<int>(Survey_last(&port).size());
  int asked = 0, total = 0;
  Survey_progress(&asked, &total);
  // Navy for a whole range or a stop by the user; only a port failure below turns the text red.
  gvEnd_Colour = UI_NAVY;
  for (int lang = 0; lang < 2; ++lang) {
    const std::string found = Found_text(count, port, lang);
    switch (Survey_end_kind()) {
      case 1:
        gvEnd_Text[lang] = FormatText(lang == 1 ? "使用者已停止（已詢問 %d／%d 個位址）：%s" : "Stopped by the user after %d of %d IDs: %s",
                                  asked, total, found.c_str());
        break;
      case 2: {
        char reason[512];
        Mobus_reason(Mobus_last_outcome(), lang, reason, sizeof reason);
        // The Modbus reason for the failed request is preferred; when it gives nothing, the
        // survey's own end reason is used.
        const std::string why = reason[0] != '\0' ? reason : Survey_end_reason();
        gvEnd_Text[lang] = FormatText(lang == 1 ? "搜尋中止（已詢問 %d／%d 個位址）：%s；%s" : "The survey stopped after %d of %d IDs: %s; %s",
                                  asked, total, why.c_str(), found.c_str());
        gvEnd_Colour = UI_RED;
        break;
      }
      default:
        gvEnd_Text[lang] = found;
        break;
    }
  }
  // The program's own requests resume only after the survey has sent its last request.
  Release_hold();
  Show_controls();
  Show_state();
}

void Start_survey(void) {
  if (Survey_running() || gvHooks == nullptr) return;
  int first = 0, last = 0;
  GetCtrlVal(gvSurvey_Panel, SURVEY_FROM, &first);
  GetCtrlVal(gvSurvey_Panel, SURVEY_TO, &last);
  // A new Start drops any earlier note, so the survey's own state shows again.
  gvNote[0].clear();
  gvNote[1].clear();
  std::string why;
  if (!Survey_check_range(first, last, &why)) {
    gvNote[0] = why;
    // The Chinese text picks its reason from the values, while the English one comes from
    // Survey_check_range. For 10..5 it names the order; for 0..5 it names the allowed range.
    gvNote[1] = first > last && first >= SURVEY_ID_FIRST && last <= SURVEY_ID_LAST
                    ? FormatText("裝置位址 %d 至 %d：起始位址大於結束位址", first, last)
                    : FormatText("裝置位址 %d 至 %d：只能詢問 1 至 247（0 為廣播位址，248 至 255 保留）", first, last);
    gvEnd_Colour = UI_RED;
    return Show_state();
  }
  std::string held;
  // The program must first stop its own requests and have the port ready. If it refuses, nothing
  // is sent and its reason is shown as the note.
  if (gvHooks->hold != nullptr && !gvHooks->hold(1, &held)) {
    gvNote[0] = gvNote[1] = held;
    gvEnd_Colour = UI_RED;
    return Show_state();
  }
  gvHolding = 1;
  // A missing hook gives port 0 or no known ID, and Survey_begin then decides.
  const int port = gvHooks->port != nullptr ? gvHooks->port() : 0;
  const int known = gvHooks->knownId != nullptr ? gvHooks->knownId() : 0;
  // If the survey cannot begin, the hold taken just before is given back, so the program's
  // requests do not stay stopped.
  if (!Survey_begin(port, first, last, known, &why)) {
    Release_hold();
    // The port closed (a failed open): its own reason says why and what to do.
    const std::string portWhy = GetComErrorText(port);
    // The port's own error text, when there is one, is appended to the survey's reason.
    gvNote[0] = portWhy.empty() ? why : why + ": " + portWhy;
    gvNote[1] = FormatText("COM%d 未開啟", port) + (portWhy.empty() ? "" : "：" + portWhy);
    gvEnd_Colour = UI_RED;
    return Show_state();
  }
  // Survey_begin has already cleared the last finds, so the table is emptied to match and counting
  // starts again from row 1.
  DeleteTableRows(gvSurvey_Panel, SURVEY_TABLE, 1, -1);
  gvShown_Rows = 0;
  Show_progress();
  Show_controls();
  Show_state();
  // The timer is enabled last, once the controls and status show a running survey; each tick then
  // advances it.
  SetCtrlAttribute(gvSurvey_Panel, SURVEY_TIMER, ATTR_ENABLED, 1);
}

void Stop_survey(void) {
  if (!Survey_running()) return;
  Survey_stop();
  // A stop by the user ends through the same Finish as a completed range, so its texts, hold
  // release and controls match.
  Finish();
}

void Pick_selected(void) {
  const Survey_found* f = Selected_kt9m();
  // Nothing is picked while a survey runs, without hooks, or when the program gives no pick hook.
  if (f == nullptr || Survey_running() || gvHooks == nullptr || gvHooks->pick == nullptr) return;
  const int id = f->id;
  std::string done, why;
  const int lang = Lang();
  if (gvHooks->pick(id, &done, &why)) {
    gvNote[0] = gvNote[1] = done;
    gvEnd_Colour = UI_NAVY;
  } else {
    gvNote[0] = FormatText("Device ID %d was not taken: %s", id, why.c_str());
    gvNote[1] = FormatText("未選用裝置位址 %d：%s", id, why.c_str());
    gvEnd_Colour = UI_RED;
  }
  // The pick may have ended the program's window (a hand-over): nothing more to show then.
  if (gvSurvey_Panel > 0) Set_status(gvNote[lang == 1 ? 1 : 0], gvEnd_Colour);
}

void Close_window(void) {
  // Stopping first runs Finish, which releases the hold and records the end while the panel still
  // exists. The second Release_hold does nothing once the hold is released.
  Stop_survey();
  Release_hold();
  DiscardPanel(gvSurvey_Panel);
  // Zero marks the window as closed for the timer, the pick and Survey_window_open.
  gvSurvey_Panel = 0;
}

}  // namespace

int Survey_window_panel(void) { return gvSurvey_Panel; }

std::string Survey_window_status(void) {
  if (gvSurvey_Panel <= 0) return "";
  // Status texts are copied into this fixed buffer.
  char text[1100] = "";
  GetCtrlVal(gvSurvey_Panel, SURVEY_STATUS, text);
  return text;
}

void Survey_window_translate(void) {
  if (gvSurvey_Panel <= 0) return;
  const int lang = Lang();
  const int panel = gvSurvey_Panel;
  SetPanelAttribute(panel, ATTR_TITLE, kTitle.in(lang));
  for (const Caption& c : kCaptions) {
    // Controls with an empty caption, such as the status line, keep their label; only their
    // tooltip changes.
    if (c.label.in(lang)[0] != '\0') SetCtrlAttribute(panel, c.id, ATTR_LABEL_TEXT, c.label.in(lang));
    SetCtrlAttribute(panel, c.id, ATTR_TOOLTIP_TEXT, c.tip.in(lang));
  }
  SetCtrlAttribute(panel, SURVEY_PICK, ATTR_LABEL_TEXT, gvHooks->pickCaption[lang == 1 ? 1 : 0]);
  SetCtrlAttribute(panel, SURVEY_PICK, ATTR_TOOLTIP_TEXT, gvHooks->pickTip[lang == 1 ? 1 : 0]);
  for (int column = SURVEY_COL_ID; column <= SURVEY_COL_TIME; ++column)
    SetTableColumnAttribute(panel, SURVEY_TABLE, column, ATTR_LABEL_TEXT, kColumns[column - 1].in(lang));
  const std::vector<Survey_found>& found = Survey_last(nullptr);
  // Only the model column holds words; the other cells are numbers and need no translation.
  for (int row = 1; row <= gvShown_Rows && row <= static_cast<int>(found.size()); ++row)
    SetTableCellVal(panel, SURVEY_TABLE, MakePoint(SURVEY_COL_MODEL, row),
                    Survey_model_text(found[static_cast<size_t>(row - 1)], lang).c_str());
  // Redraws the status from the stored two-language texts or notes in the new language.
  Show_state();
}

int Survey_window_open(const Survey_window_hooks* hooks) {
  // The hooks are replaced on every call, even when the window is already open.
  gvHooks = hooks;
  if (gvSurvey_Panel > 0) {
    DisplayPanel(gvSurvey_Panel);
    return gvSurvey_Panel;
  }
  const int panel = LoadPanel(0, SURVEY_PANEL_FILE, 1);
  if (panel < 0) {
    MessagePopup(kTitle.in(Lang()), GetUILastErrorText());
    return panel;
  }
  gvSurvey_Panel = panel;
  SetPanelAttribute(panel, ATTR_SIZABLE, 1);
  gvShown_Rows = 0;
  gvNote[0].clear();
  gvNote[1].clear();
  gvEnd_Text[0].clear();
  gvEnd_Text[1].clear();
  gvEnd_Colour = UI_BLACK;
  // The last survey of this run stays in sight: the window opened again shows what it found.
  int port = 0;
  const std::vector<Survey_found>& found = Survey_last(&port);
  // Port 0 means no survey has run in this process. A survey still running is left to the timer's
  // ticks to show.
  if (port != 0 && !Survey_running()) {
    Show_rows();
    Show_progress();
    // A reopened window shows only the count of finds; how the earlier survey ended is not kept
    // across a close.
    for (int lang = 0; lang < 2; ++lang) gvEnd_Text[lang] = Found_text(static_cast<int>(found.size()), port, lang);
    gvEnd_Colour = UI_NAVY;
  }
  Survey_window_translate();
  Show_controls();
  DisplayPanel(panel);
  return panel;
}

int Survey_Panel_F(int, int event, void*, int eventData1, int) {
  if (event == EVENT_KEYPRESS && eventData1 == KEY_ESC) {
    // Escape stops a survey; at rest it puts the window away, as the close box does.
    if (Survey_running()) {
      Stop_survey();
      // Returning 1 keeps Escape from being handled further by the panel.
      return 1;
    }
    Close_window();
    return 1;
  }
  if (event == EVENT_CLOSE) Close_window();
  return 0;
}

int Survey_Start_F(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) Start_survey();
  return 0;
}

int Survey_Stop_F(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) Stop_survey();
  return 0;
}

int Survey_Table_F(int, int, int event, void*, int, int) {
  if (event == EVENT_VAL_CHANGED) Show_controls();
  // A double click on a KT9M row picks it, as the button does.
  if (event == EVENT_COMMIT) {
    Show_controls();
    // Show_controls runs first so the selection is current before the pick reads it.
    Pick_selected();
  }
  return 0;
}

int Survey_Pick_F(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) Pick_selected();
  return 0;
}

int Survey_Close_F(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) Close_window();
  return 0;
}

int Survey_Timer_F(int, int, int event, void*, int, int) {
  // A tick that arrives after the window closed does nothing.
  if (event != EVENT_TIMER_TICK || gvSurvey_Panel <= 0) return 0;
  if (!Survey_running()) {
    // A tick that finds no survey running finishes it, keeping the window consistent.
    Finish();
    return 0;
  }
  const auto until = std::chrono::steady_clock::now() + kTickBudget;
  int more = 1;
  do {
    // The do-while makes one step per tick even if the budget is already spent, so a survey always
    // advances.
    more = Survey_step();
  } while (more && std::chrono::steady_clock::now() < until);
  Show_rows();
  Show_progress();
  if (!more) {
    Finish();
    return 0;
  }
  // While the survey runs, the status is redrawn after each tick with the next ID and the current
  // time-out.
  Show_state();
  return 0;
}
