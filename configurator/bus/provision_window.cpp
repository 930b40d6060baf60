// Tools > "Provision instruments...": the window, its confirmation, the run one instrument per
// timer tick (so Escape is seen between instruments), the summary and the report.
#include "provision_window.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "cali_ids.h"
#include "commissioning_report.h"
#include "ctrl_access.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "lang_text.h"
#include "long_operation.h"
#include "param_file_menu.h"
#include "provision_report.h"
#include "survey.h"
#include "util.h"

namespace {

// Main panel timers held while the run talks to the line (logical indices): the monitor and the
// parameter timer; and the calibration page's polling timers.
constexpr int kMonitorTimer = 20, kParasTimer = 25;
// The calibration page's timers, addressed by their control IDs on the calibration panel rather
// than by logical index.
constexpr int kCaliTimers[] = {CALI_ADC_TIMER, CALI_TR_AUTO_TIMER, CALI_TR_READ_TIMER};
constexpr int kCaliTimerCount = sizeof kCaliTimers / sizeof kCaliTimers[0];
// Menu items that talk to the line or hand it over: Compare with instrument, Setting > Com Port,
// Tools > Instruments on this line.
constexpr int kLineMenuItems[] = {52, 11, 64};
// Derived from the array, so Hold_main_panel's loops and gvMenu_Was stay the same size as the
// list.
constexpr int kLineMenuItemCount = sizeof kLineMenuItems / sizeof kLineMenuItems[0];

// Provision_menu_Trans sets this text on the Tools menu item whenever the language changes.
constexpr Lang_text kMenuItem{{"Provision instruments...", "佈建多台儀表..."}};
constexpr Lang_text kTitle{{"Provision instruments", "佈建多台儀表"}};
constexpr Lang_text kPickTitle{{"Parameter file to provision", "要佈建的參數檔"}};
constexpr Lang_text kFileButton{{"Parameter file...", "參數檔..."}};
constexpr Lang_text kFileButtonTip{{"Picks the parameter file (.kt9m) whose settings every checked instrument gets; its "
                                    "device ID, baud rate and frame are not used: each instrument keeps its own",
                                    "選擇要寫入每台勾選儀表的參數檔 (.kt9m)；檔中的裝置位址、鮑率與資料格式不使用，"
                                    "每台儀表保留自己的設定"}};
constexpr Lang_text kNoFile{{"No parameter file picked yet", "尚未選擇參數檔"}};
constexpr Lang_text kFileLine{{"%s (from %s)", "%s（來源 %s）"}};
constexpr Lang_text kFileTip{{"The parameter file the instruments get", "要寫入儀表的參數檔"}};
constexpr Lang_text kSurveyFirst{{"Survey the line first: Tools > Instruments on this line...",
                                  "請先檢測線路：工具 > 此線路上的儀表..."}};
// Takes the survey's port first, then the current port.
constexpr Lang_text kOtherPort{{"The last survey ran on COM%d; this line is COM%d. Survey the line first: Tools > "
                                "Instruments on this line...",
                                "上次檢測的是 COM%d，目前線路是 COM%d。請先檢測線路：工具 > 此線路上的儀表..."}};
constexpr Lang_text kNoKt9m{{"The last survey of COM%d found no KT9M. Survey the line first: Tools > Instruments on "
                             "this line...",
                             "上次檢測 COM%d 沒有找到 KT9M。請先檢測線路：工具 > 此線路上的儀表..."}};
constexpr Lang_text kHeading{{"KT9M instruments found on COM%d by the last survey: click one to check or uncheck it",
                              "上次檢測 COM%d 找到的 KT9M 儀表：按一下勾選或取消"}};
constexpr Lang_text kHeadingTip{{"Only checked instruments are read and written", "只讀取與寫入勾選的儀表"}};
constexpr Lang_text kListTip{{"A click checks or unchecks an instrument; [x] is provisioned, [ ] is left alone",
                              "按一下勾選或取消；[x] 會佈建，[ ] 不動"}};
// Takes ID, hardware and firmware in that order. Item_label puts the check mark in front.
constexpr Lang_text kItem{{"ID %d    KT9M, hardware 0x%02X, firmware V%02X", "位址 %d    KT9M，硬體 0x%02X，韌體 V%02X"}};
constexpr Lang_text kGo{{"Provision...", "佈建..."}};
constexpr Lang_text kGoTip{{"Reads every checked instrument, then asks once before anything is written",
                            "先讀取每台勾選的儀表，寫入前詢問一次"}};
constexpr Lang_text kProgressTip{{"What the run does now; Escape stops after the instrument in progress",
                                  "目前進度；按 Escape 於目前儀表完成後停止"}};
constexpr Lang_text kSummaryTip{{"Each instrument's result: done, verified / N not kept / failed: reason / already "
                                 "equal, skipped / not done",
                                 "每台儀表的結果：完成已驗證／N 個未保留／失敗及原因／已相同略過／未執行"}};
constexpr Lang_text kColumns[] = {{{"ID", "位址"}}, {{"firmware", "韌體"}}, {{"result", "結果"}}};
constexpr Lang_text kReport{{"Report...", "報告..."}};
constexpr Lang_text kReportTip{{"Writes the provisioning report (PDF) beside the Commissioning folders and opens it",
                                "將佈建報告 (PDF) 寫入 Commissioning 資料夾旁並開啟"}};
constexpr Lang_text kClose{{"Close", "關閉"}};
constexpr Lang_text kCloseTip{{"Closes this window (while a run goes on: stops it after the instrument in progress)",
                               "關閉此視窗（執行中：於目前儀表完成後停止）"}};
constexpr Lang_text kNeedFile{{"Pick a parameter file first", "請先選擇參數檔"}};
constexpr Lang_text kSurveyRunning{{"A survey of the line is running: provision once it has ended",
                                    "線路檢測進行中：請於檢測結束後再佈建"}};
constexpr Lang_text kNeedChecked{{"Check at least one instrument", "請至少勾選一台儀表"}};
// Filled with the instrument's place counted from 1, the total, and its device ID.
constexpr Lang_text kReading{{"Reading instrument %d of %d (ID %d)...  Escape: cancel",
                              "讀取第 %d 台，共 %d 台（位址 %d）...  Escape：取消"}};
// Filled with the place among the instruments to write, their count, the ID, the writes done, and
// WRITE_ALL_ENTRIES.
constexpr Lang_text kWriting{{"Instrument %d of %d (ID %d): writing %d of %d...  Escape: stop after this one",
                              "第 %d 台，共 %d 台（位址 %d）：寫入 %d / %d...  Escape：此台完成後停止"}};
constexpr Lang_text kStopping{{"Stopping after the instrument in progress...", "目前儀表完成後停止..."}};
constexpr Lang_text kCancelled{{"Cancelled: nothing was written", "已取消：沒有寫入任何資料"}};
constexpr Lang_text kNothingToDo{{"Nothing written: every instrument already holds the file's settings or cannot be read",
                                  "沒有寫入：每台儀表都已與檔案相同或無法讀取"}};
// Finished_text fills the five counts in this order.
constexpr Lang_text kFinished{{"Finished: %d verified, %d not kept, %d failed, %d skipped, %d not done",
                               "完成：%d 台已驗證，%d 台未保留，%d 台失敗，%d 台略過，%d 台未執行"}};
// The English text takes name, count, port, and the Chinese text takes name, port, count. Question
// passes the arguments in the matching order for each language.
constexpr Lang_text kAsk{{"Write the settings of %s to %d instrument(s) on COM%d?\nEach keeps its own device ID, baud "
                          "rate and frame; the 62 writes of write all go to each in turn, then the settings are read "
                          "back.\n\n",
                          "將 %s 的設定寫入 COM%d 上的 %d 台儀表？\n每台保留自己的裝置位址、鮑率與資料格式；依序對每台"
                          "送出寫入全部的 62 筆寫入，再讀回驗證。\n\n"}};
constexpr Lang_text kAskLine{{"ID %d (firmware %s): %s\n", "位址 %d（韌體 %s）：%s\n"}};
constexpr Lang_text kKeys{{"\nEnter: provision    Escape: cancel, nothing is written",
                           "\nEnter：佈建    Escape：取消，不寫入"}};
constexpr Lang_text kReportTitle{{"Provisioning report", "佈建報告"}};
constexpr Lang_text kReportLine{{"COM%d, %d instrument(s), file %s\nThe report is written into Commissioning/",
                                 "COM%d，%d 台儀表，檔案 %s\n報告寫入 Commissioning/"}};
constexpr Lang_text kSite{{"Site", "場所"}};
constexpr Lang_text kTechnician{{"Technician", "技術人員"}};
constexpr Lang_text kSiteTip{{"Where the instruments are installed (plant, building, panel); remembered for the next report",
                              "儀表安裝地點（工廠、建築、盤面）；下次報告會記住"}};
constexpr Lang_text kTechnicianTip{{"Who provisioned the instruments; remembered for the next report",
                                    "佈建儀表的人員；下次報告會記住"}};
constexpr Lang_text kWritePdf{{"Write PDF", "產生 PDF"}};
constexpr Lang_text kWritePdfTip{{"Writes the report as a PDF beside the Commissioning folders and opens it",
                                  "將報告以 PDF 寫入 Commissioning 資料夾並開啟"}};
constexpr Lang_text kCancel{{"Cancel", "取消"}};
constexpr Lang_text kCancelTip{{"Closes this window; nothing is written", "關閉此視窗，不寫入任何資料"}};
constexpr Lang_text kNotWritten{{"The report is not written", "報告未寫入"}};
constexpr Lang_text kNotRemembered{{"Site and technician are not remembered for the next report",
                                    "場所與技術人員未能記住供下次使用"}};

// IDLE until Go. READING while the timer reads one instrument per tick. RUNNING after the user
// confirms, writing one instrument per tick. DONE once the summary is shown. Cancelling during
// reading or at the question returns to IDLE.
enum Phase { PHASE_IDLE = 0, PHASE_READING, PHASE_RUNNING, PHASE_DONE };

// One KT9M from the last survey. checked starts at 1 and flips with each click on its list item.
struct Choice {
  int id;
  int hw;
  int fw;
  int checked;
};

// The window's handle, 0 when no window is loaded.
int gvPanel_P = 0;
// The report panel's handle, 0 when it is closed.
int gvReport_P = 0;
int gvPhase = PHASE_IDLE;
// Set by Escape, Close or the close box while RUNNING. The next tick then marks the rest stopped
// instead of writing. Each Go clears it.
int gvStop_Asked = 0;
// Set once a file has been picked. The file stays picked across runs and across reopening the
// window.
int gvHave_File = 0;
Param_file gvFile;
std::string gvFile_Path;
std::vector<Choice> gvChoices;
// The port the last survey ran on, 0 when there was none. Go compares it with gvCOM.
int gvSurvey_Port = 0;
// The run shown: its instruments feed the question, the summary and the report. Cancelling clears
// them.
Provision_run gvRun;
// What the run held, to give back as it was.
int gvHeld = 0, gvMonitor_Was = 0, gvParas_Was = 0;
// One saved enabled state per calibration timer, left at 0 when the calibration panel was not
// loaded.
int gvCali_Was[kCaliTimerCount];
// One saved dimmed state per line menu item.
int gvMenu_Was[kLineMenuItemCount];

// A handle that was discarded or never loaded makes GetPanelAttribute fail, which counts as not
// alive.
bool Panel_alive(int panel) {
  char title[256];
  return panel > 0 && GetPanelAttribute(panel, ATTR_TITLE, title) >= 0;
}

void Set_text(int control, const std::string& text) { SetCtrlVal(gvPanel_P, control, text.c_str()); }

std::string Item_label(const Choice& c) {
  // A checked ID 3 with hardware 0x12 and firmware 5 reads "[x] ID 3    KT9M, hardware 0x12,
  // firmware V05".
  return std::string(c.checked ? "[x] " : "[ ] ") + FormatText(kItem.in(gvLang), c.id, c.hw, c.fw);
}

void Fill_list(void) {
  // Each item's value is its index in gvChoices. Provision_Pick_F relies on the list order
  // matching gvChoices.
  ClearListCtrl(gvPanel_P, PROVISION_LIST);
  for (std::size_t n = 0; n < gvChoices.size(); n++)
    InsertListItem(gvPanel_P, PROVISION_LIST, -1, Item_label(gvChoices[n]).c_str(), static_cast<int>(n));
}

// The KT9M instruments of the last survey, when it ran on this line.
void Load_choices(void) {
  // A survey of another port leaves the list empty, while gvSurvey_Port records that port for
  // Heading and Go.
  gvChoices.clear();
  int port = 0;
  const std::vector<Survey_found>& found = Survey_last(&port);
  gvSurvey_Port = port;
  if (port != gvCOM) return;
  for (const Survey_found& f : found)
    if (f.kt9m) gvChoices.push_back({f.id, f.hw, f.fw, 1});
}

std::string Heading(void) {
  // Checked in this order: no survey, a survey of another port, a survey that found no KT9M, then
  // the list heading.
  if (gvSurvey_Port == 0) return kSurveyFirst.in(gvLang);
  if (gvSurvey_Port != gvCOM) return FormatText(kOtherPort.in(gvLang), gvSurvey_Port, gvCOM);
  if (gvChoices.empty()) return FormatText(kNoKt9m.in(gvLang), gvCOM);
  return FormatText(kHeading.in(gvLang), gvCOM);
}

void Show_file(void) {
  // Shows the picked file's base name and the origin recorded in the file.
  Set_text(PROVISION_FILE, gvHave_File ? FormatText(kFileLine.in(gvLang), Param_file_base_name(gvFile_Path).c_str(),
                                                gvFile.origin.c_str())
                                       : std::string(kNoFile.in(gvLang)));
}

void Fill_summary(void) {
  // Rows from 1 to the end are deleted first, so filling again never stacks rows.
  DeleteTableRows(gvPanel_P, PROVISION_SUMMARY, 1, -1);
  if (gvRun.instruments.empty()) return;
  InsertTableRows(gvPanel_P, PROVISION_SUMMARY, -1, static_cast<int>(gvRun.instruments.size()));
  int row = 1;
  for (const Provision_instrument& in : gvRun.instruments) {
    SetTableCellVal(gvPanel_P, PROVISION_SUMMARY, MakePoint(PROVISION_COLUMN_ID, row), std::to_string(in.id).c_str());
    SetTableCellVal(gvPanel_P, PROVISION_SUMMARY, MakePoint(PROVISION_COLUMN_FIRMWARE, row),
                    Provision_firmware_text(in).c_str());
    const std::string result = Provision_result_text(in, gvLang);
    SetTableCellVal(gvPanel_P, PROVISION_SUMMARY, MakePoint(PROVISION_COLUMN_RESULT, row), result.c_str());
    // Green for verified or equal, red for failed, unreadable or not kept, and black for
    // unverified or stopped.
    const bool good = in.state == PROVISION_VERIFIED || in.state == PROVISION_EQUAL;
    const bool bad = in.state == PROVISION_FAILED || in.state == PROVISION_CANNOT_READ || in.state == PROVISION_NOT_KEPT;
    SetTableCellAttribute(gvPanel_P, PROVISION_SUMMARY, MakePoint(PROVISION_COLUMN_RESULT, row), ATTR_TEXT_COLOR,
                          good ? UI_GREEN : bad ? UI_RED : UI_BLACK);
    row++;
  }
}

// Called when the window opens and when the language changes. It relabels the controls, rewrites
// the heading, file line and list, and refills the summary after a finished run so its results
// follow the language too.
void Show_captions(void) {
  const int lang = gvLang;
  SetPanelAttribute(gvPanel_P, ATTR_TITLE, kTitle.in(lang));
  struct Caption {
    int control;
    const Lang_text* label;
    const Lang_text* tip;
  };
  const Caption captions[] = {
      {PROVISION_FILE_BUTTON, &kFileButton, &kFileButtonTip}, {PROVISION_FILE, nullptr, &kFileTip},
      {PROVISION_HEADING, nullptr, &kHeadingTip},             {PROVISION_LIST, nullptr, &kListTip},
      {PROVISION_GO, &kGo, &kGoTip},                          {PROVISION_PROGRESS, nullptr, &kProgressTip},
      {PROVISION_SUMMARY, nullptr, &kSummaryTip},             {PROVISION_REPORT, &kReport, &kReportTip},
      {PROVISION_CLOSE, &kClose, &kCloseTip},
  };
  for (const Caption& c : captions) {
    if (c.label != nullptr) SetCtrlAttribute(gvPanel_P, c.control, ATTR_LABEL_TEXT, c.label->in(lang));
    // Every caption has a tip. Where no label is given, the label stays as the panel file has it.
    SetCtrlAttribute(gvPanel_P, c.control, ATTR_TOOLTIP_TEXT, c.tip->in(lang));
  }
  // Summary columns are numbered from 1.
  for (int c = 0; c < 3; c++)
    SetTableColumnAttribute(gvPanel_P, PROVISION_SUMMARY, c + 1, ATTR_LABEL_TEXT, kColumns[c].in(lang));
  Set_text(PROVISION_HEADING, Heading());
  Show_file();
  Fill_list();
  if (gvPhase == PHASE_DONE) Fill_summary();
}

// While the run talks to the line nothing else of this program may: the main panel's
// instrument operations are dimmed and its polling timers stopped, and given back after.
void Hold_main_panel(int hold) {
  // A repeated call with the same value does nothing. Without this, a second hold would save the
  // already switched-off states and the release would never turn them back on.
  if (hold == gvHeld) return;
  gvHeld = hold;
  if (hold) {
    Long_operation_begin();
    // States are saved before being switched off, so the release restores what the user had
    // instead of enabling everything.
    gvMonitor_Was = Get_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED);
    gvParas_Was = Get_Ctrl_Attribute(kParasTimer, ATTR_ENABLED);
    Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, 0);
    Set_Ctrl_Attribute(kParasTimer, ATTR_ENABLED, 0);
    for (int i = 0; i < kCaliTimerCount; i++) {
      gvCali_Was[i] = 0;
      // Without a calibration panel nothing is saved or changed, and its entries stay 0.
      if (gvCali <= 0) continue;
      GetCtrlAttribute(gvCali, kCaliTimers[i], ATTR_ENABLED, &gvCali_Was[i]);
      SetCtrlAttribute(gvCali, kCaliTimers[i], ATTR_ENABLED, 0);
    }
    for (int i = 0; i < kLineMenuItemCount; i++) {
      gvMenu_Was[i] = 0;
      GetMenuBarAttribute(gvMenu, kLineMenuItems[i], ATTR_DIMMED, &gvMenu_Was[i]);
      SetMenuBarAttribute(gvMenu, kLineMenuItems[i], ATTR_DIMMED, 1);
    }
    return;
  }
  Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, gvMonitor_Was);
  Set_Ctrl_Attribute(kParasTimer, ATTR_ENABLED, gvParas_Was);
  for (int i = 0; i < kCaliTimerCount; i++)
    if (gvCali > 0) SetCtrlAttribute(gvCali, kCaliTimers[i], ATTR_ENABLED, gvCali_Was[i]);
  for (int i = 0; i < kLineMenuItemCount; i++) SetMenuBarAttribute(gvMenu, kLineMenuItems[i], ATTR_DIMMED, gvMenu_Was[i]);
  // This pairs with Long_operation_begin in the hold branch, and the gvHeld guard keeps the two
  // one to one.
  Long_operation_end();
}

void Set_busy(int busy) {
  // The window's timer runs only while busy, since it drives reading and writing one instrument
  // per tick.
  SetCtrlAttribute(gvPanel_P, PROVISION_TIMER, ATTR_ENABLED, busy);
  for (int control : {PROVISION_FILE_BUTTON, PROVISION_LIST, PROVISION_GO})
    SetCtrlAttribute(gvPanel_P, control, ATTR_DIMMED, busy || (control != PROVISION_FILE_BUTTON && gvChoices.empty()));
  // Report can be pressed only after a finished run.
  SetCtrlAttribute(gvPanel_P, PROVISION_REPORT, ATTR_DIMMED, busy || gvPhase != PHASE_DONE);
}

void End_run(int phase, const std::string& status) {
  // The phase is set before Set_busy, so the Report button's dimming already sees DONE.
  gvPhase = phase;
  Hold_main_panel(0);
  Set_busy(0);
  Set_text(PROVISION_PROGRESS, status);
  if (phase == PHASE_DONE) Fill_summary();
}

void Show_reading(void) {
  const int n = static_cast<int>(gvRun.instruments.size());
  const int k = gvRun.prepared;
  // Once every instrument is read there is nothing to show. ProcessDrawEvents paints the text
  // before the read blocks the window.
  if (k >= n) return;
  Set_text(PROVISION_PROGRESS, FormatText(kReading.in(gvLang), k + 1, n, gvRun.instruments[static_cast<std::size_t>(k)].id));
  ProcessDrawEvents();
}

struct Write_place {
  int k, n, id;
};

// The progress callback for write all, with the place computed by the timer. After a stop request
// it leaves "Stopping..." on screen.
void Show_writing(int done, void* data) {
  const Write_place* at = static_cast<const Write_place*>(data);
  if (gvStop_Asked) return;
  Set_text(PROVISION_PROGRESS, FormatText(kWriting.in(gvLang), at->k, at->n, at->id, done, WRITE_ALL_ENTRIES));
  ProcessDrawEvents();
}

std::string Question(void) {
  const std::string name = Param_file_base_name(gvFile_Path);
  // The count is the number of READY instruments, not every instrument read.
  std::string q = gvLang == 1 ? FormatText(kAsk.in(1), name.c_str(), gvRun.port, Provision_to_write(gvRun))
                              : FormatText(kAsk.in(0), name.c_str(), Provision_to_write(gvRun), gvRun.port);
  // Every instrument is listed, including equal and unreadable ones with their plan text.
  for (const Provision_instrument& in : gvRun.instruments)
    q += FormatText(kAskLine.in(gvLang), in.id, Provision_firmware_text(in).c_str(), Provision_plan_text(in, gvLang).c_str());
  return q + kKeys.in(gvLang);
}

void Finished_text(std::string* out) {
  // Buckets are verified (together with unverified), not kept, failed (together with unreadable),
  // skipped (equal), and not done for anything else.
  int counts[5] = {};
  for (const Provision_instrument& in : gvRun.instruments) {
    if (in.state == PROVISION_VERIFIED || in.state == PROVISION_UNVERIFIED) counts[0]++;
    else if (in.state == PROVISION_NOT_KEPT) counts[1]++;
    else if (in.state == PROVISION_FAILED || in.state == PROVISION_CANNOT_READ) counts[2]++;
    else if (in.state == PROVISION_EQUAL) counts[3]++;
    else counts[4]++;
  }
  *out = FormatText(kFinished.in(gvLang), counts[0], counts[1], counts[2], counts[3], counts[4]);
}

// Every instrument read: one question for them all, or nothing to do.
void Ask(void) {
  // The timer is stopped first, so no tick arrives while the question or the ending is shown.
  SetCtrlAttribute(gvPanel_P, PROVISION_TIMER, ATTR_ENABLED, 0);
  if (Provision_to_write(gvRun) == 0) {
    // next past the end means nothing is left to write. The run still ends DONE, so the summary
    // and report list each instrument as equal or failed.
    gvRun.next = static_cast<int>(gvRun.instruments.size());
    End_run(PHASE_DONE, kNothingToDo.in(gvLang));
    return;
  }
  // The question waits for the user, not for the line: no busy cursor over it.
  SetWaitCursor(0);
  const int go = ConfirmPopupYesDefault(kTitle.in(gvLang), Question().c_str());
  // The busy cursor comes back for the writes.
  SetWaitCursor(1);
  if (!go) {
    // Cancelling drops the instruments, so no summary remains and Report has nothing to write.
    gvRun.instruments.clear();
    End_run(PHASE_IDLE, kCancelled.in(gvLang));
    return;
  }
  // RUNNING is set before the timer restarts, so its first tick writes.
  gvPhase = PHASE_RUNNING;
  SetCtrlAttribute(gvPanel_P, PROVISION_TIMER, ATTR_ENABLED, 1);
}

void Close_report_panel(void) {
  // The report panel belongs to this window and goes first.
  if (gvReport_P > 0) DiscardPanel(gvReport_P);
  gvReport_P = 0;
}

void Close_window(void) {
  Close_report_panel();
  if (gvPanel_P > 0) DiscardPanel(gvPanel_P);
  gvPanel_P = 0;
}

// Escape or the close box while busy: reading stops at once (nothing written yet); writing
// stops after the instrument in progress.
void Stop_asked(void) {
  // Nothing has been written during reading, so the run is dropped at once.
  if (gvPhase == PHASE_READING) {
    gvRun.instruments.clear();
    End_run(PHASE_IDLE, kCancelled.in(gvLang));
    return;
  }
  if (gvPhase != PHASE_RUNNING) return;
  // Writing only raises a flag. The next tick, after the instrument in progress, turns it into
  // Provision_stop.
  gvStop_Asked = 1;
  Set_text(PROVISION_PROGRESS, kStopping.in(gvLang));
}

// Each function is listed by the name the panel file uses. Its slot matches its kind: control
// callback, panel callback, or menu callback.
const UICallbackEntry kCallbacks[] = {
    {"Provision_F", nullptr, nullptr, Provision_F},
    {"Provision_Panel_F", nullptr, Provision_Panel_F, nullptr},
    {"Provision_File_F", Provision_File_F, nullptr, nullptr},
    {"Provision_Pick_F", Provision_Pick_F, nullptr, nullptr},
    {"Provision_Go_F", Provision_Go_F, nullptr, nullptr},
    {"Provision_Timer_F", Provision_Timer_F, nullptr, nullptr},
    {"Provision_Report_F", Provision_Report_F, nullptr, nullptr},
    {"Provision_Close_F", Provision_Close_F, nullptr, nullptr},
    {"Provision_Report_Panel_F", nullptr, Provision_Report_Panel_F, nullptr},
    {"Provision_Report_Write_F", Provision_Report_Write_F, nullptr, nullptr},
    {"Provision_Report_Cancel_F", Provision_Report_Cancel_F, nullptr, nullptr},
};

}  // namespace

const UICallbackEntry* Provision_callbacks(std::size_t* count) {
  *count = sizeof kCallbacks / sizeof kCallbacks[0];
  return kCallbacks;
}

int Provision_panel(void) { return gvPanel_P; }
int Provision_report_panel(void) { return gvReport_P; }
const Provision_run& Provision_window_run(void) { return gvRun; }
// Go, File, Pick and every close path check this to decide whether to act or to stop.
int Provision_busy(void) { return gvPhase == PHASE_READING || gvPhase == PHASE_RUNNING; }

void Provision_menu_Trans(int lang) {
  // Only 0 and 1 are languages. Any other value leaves the texts unchanged.
  if (lang != 0 && lang != 1) return;
  SetMenuBarAttribute(gvMenu, MENU_PROVISION, ATTR_ITEM_NAME, kMenuItem.in(lang));
  // Captions are updated only when the window is open.
  if (Panel_alive(gvPanel_P)) Show_captions();
}

void Provision_F(int, int, void*, int) {
  // A newly loaded window starts a new run, with the phase and gvRun reset. The picked file is
  // kept.
  if (!Panel_alive(gvPanel_P)) {
    const int panel = LoadPanel(0, kProvisionPanelFile, 1);
    if (panel < 0) {
      MessagePopup(kTitle.in(gvLang), GetUILastErrorText());
      return;
    }
    gvPanel_P = panel;
    gvPhase = PHASE_IDLE;
    gvRun = Provision_run{};
  }
  // Opening the window again while busy leaves the run alone. Otherwise the list follows the
  // latest survey, and a finished run's summary is cleared and Report dims.
  if (!Provision_busy()) {
    Load_choices();
    if (gvPhase == PHASE_DONE) gvPhase = PHASE_IDLE;
    Set_text(PROVISION_PROGRESS, "");
    DeleteTableRows(gvPanel_P, PROVISION_SUMMARY, 1, -1);
    Set_busy(0);
  }
  Show_captions();
  DisplayPanel(gvPanel_P);
}

int Provision_Panel_F(int panel, int event, void*, int eventData1, int) {
  if (panel != gvPanel_P) return 0;
  // Escape and the close box act alike: they stop a busy run, or close the window otherwise.
  if (event == EVENT_KEYPRESS && eventData1 == KEY_ESC) {
    if (Provision_busy()) {
      Stop_asked();
    } else {
      Close_window();
    }
  }
  if (event == EVENT_CLOSE) {
    if (Provision_busy()) {
      Stop_asked();
    } else {
      Close_window();
    }
  }
  return 0;
}

int Provision_File_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT || Provision_busy()) return 0;
  Param_file file;
  std::string path;
  // A pick that is cancelled or fails keeps the previous file.
  if (!Param_file_pick(kPickTitle.in(gvLang), &file, &path)) return 0;
  gvFile = file;
  gvFile_Path = path;
  gvHave_File = 1;
  Show_file();
  return 0;
}

int Provision_Pick_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT || Provision_busy()) return 0;
  int index = -1;
  GetCtrlIndex(panel, control, &index);
  // The bounds check guards against a list that is out of step with gvChoices.
  if (index < 0 || index >= static_cast<int>(gvChoices.size())) return 0;
  Choice& c = gvChoices[static_cast<std::size_t>(index)];
  c.checked = !c.checked;
  // The item is replaced to show its new mark, then selected again so the cursor stays on it.
  DeleteListItem(panel, control, index, 1);
  InsertListItem(panel, control, index, Item_label(c).c_str(), index);
  SetCtrlIndex(panel, control, index);
  return 0;
}

int Provision_Go_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT || Provision_busy()) return 0;
  if (!gvHave_File) {
    Set_text(PROVISION_PROGRESS, kNeedFile.in(gvLang));
    return 0;
  }
  // One conversation on the line at a time: a survey in progress finishes first.
  if (Survey_running()) {
    Set_text(PROVISION_PROGRESS, kSurveyRunning.in(gvLang));
    return 0;
  }
  // The line changed since the window listed its instruments: they may not be on this one.
  if (gvSurvey_Port != gvCOM) {
    // The list is rebuilt for the current port and nothing starts. The user sees the new heading
    // and checks again.
    Load_choices();
    Show_captions();
    Set_busy(0);
    return 0;
  }
  std::vector<int> ids;
  for (const Choice& c : gvChoices)
    if (c.checked) ids.push_back(c.id);
  if (ids.empty()) {
    Set_text(PROVISION_PROGRESS, kNeedChecked.in(gvLang));
    return 0;
  }
  // The run is built from the checked IDs, and the timer's first tick reads the first instrument.
  Provision_begin(&gvRun, gvFile, Param_file_base_name(gvFile_Path), gvCOM, ids);
  gvStop_Asked = 0;
  gvPhase = PHASE_READING;
  DeleteTableRows(gvPanel_P, PROVISION_SUMMARY, 1, -1);
  // The main panel is held first, then Set_busy starts the timer, so no main-panel timer is
  // polling when the first tick reaches the line.
  Hold_main_panel(1);
  Set_busy(1);
  Show_reading();
  return 0;
}

int Provision_Timer_F(int, int, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK || gvPanel_P <= 0) return 0;
  if (gvPhase == PHASE_READING) {
    // Shown before the read so the user sees which instrument holds the window, then again for the
    // next one.
    Show_reading();
    Provision_prepare_next(&gvRun);
    // After the last read the user is asked once, and Ask stops the timer.
    if (gvRun.prepared >= static_cast<int>(gvRun.instruments.size())) {
      Ask();
    } else {
      Show_reading();
    }
    return 0;
  }
  if (gvPhase != PHASE_RUNNING) return 0;
  // A stop request becomes Provision_stop here, between instruments. It marks the rest STOPPED, so
  // nothing more is written.
  if (gvStop_Asked) Provision_stop(&gvRun);
  const int at = Provision_next_index(gvRun);
  if (at >= 0 && !gvRun.stopped) {
    // k is this instrument's place among those written or still to write, leaving out earlier
    // equal or unreadable ones. With states EQUAL, VERIFIED, READY, READY and at = 2, k is 2 and n
    // is 1 + 2 = 3: "Instrument 2 of 3".
    int k = 1;
    for (int n = 0; n < at; n++) {
      const int state = gvRun.instruments[static_cast<std::size_t>(n)].state;
      k += state != PROVISION_EQUAL && state != PROVISION_CANNOT_READ;
    }
    Write_place place{k, k - 1 + Provision_to_write(gvRun), gvRun.instruments[static_cast<std::size_t>(at)].id};
    Show_writing(0, &place);
    Provision_run_next(&gvRun, Show_writing, &place);
    // While more remain, the next tick writes the next instrument.
    if (Provision_next_index(gvRun) >= 0) return 0;
  }
  // Reached after the last write, when nothing was left, or after a stop was handled.
  std::string text;
  Finished_text(&text);
  End_run(PHASE_DONE, text);
  return 0;
}

int Provision_Close_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (Provision_busy()) {
    Stop_asked();
  } else {
    Close_window();
  }
  return 0;
}

int Provision_Report_F(int, int, int event, void*, int, int) {
  // Only a finished run that still has instruments gets a report.
  if (event != EVENT_COMMIT || gvPhase != PHASE_DONE || gvRun.instruments.empty()) return 0;
  if (!Panel_alive(gvReport_P)) {
    const int panel = LoadPanel(0, kProvisionPanelFile, 2);
    if (panel < 0) {
      MessagePopup(kReportTitle.in(gvLang), GetUILastErrorText());
      return 0;
    }
    gvReport_P = panel;
    // The remembered site and technician fill the fields only when the panel is loaded, so
    // reopening keeps what was typed.
    const Report_people people = Report_people_recall();
    SetCtrlVal(panel, PROVISION_REPORT_SITE, people.site.c_str());
    SetCtrlVal(panel, PROVISION_REPORT_TECHNICIAN, people.technician.c_str());
  }
  const int lang = gvLang;
  SetPanelAttribute(gvReport_P, ATTR_TITLE, kReportTitle.in(lang));
  SetCtrlVal(gvReport_P, PROVISION_REPORT_LINE,
             FormatText(kReportLine.in(lang), gvRun.port, static_cast<int>(gvRun.instruments.size()),
                    gvRun.fileName.c_str())
                 .c_str());
  struct Caption {
    int control;
    const Lang_text* label;
    const Lang_text* tip;
  };
  const Caption captions[] = {
      {PROVISION_REPORT_SITE, &kSite, &kSiteTip},
      {PROVISION_REPORT_TECHNICIAN, &kTechnician, &kTechnicianTip},
      {PROVISION_REPORT_WRITE, &kWritePdf, &kWritePdfTip},
      {PROVISION_REPORT_CANCEL, &kCancel, &kCancelTip},
  };
  for (const Caption& c : captions) {
    SetCtrlAttribute(gvReport_P, c.control, ATTR_LABEL_TEXT, c.label->in(lang));
    SetCtrlAttribute(gvReport_P, c.control, ATTR_TOOLTIP_TEXT, c.tip->in(lang));
  }
  DisplayPanel(gvReport_P);
  return 0;
}

int Provision_Report_Panel_F(int panel, int event, void*, int eventData1, int) {
  if (panel != gvReport_P) return 0;
  // Escape and the close box only close the report panel, not the window.
  if (event == EVENT_CLOSE || (event == EVENT_KEYPRESS && eventData1 == KEY_ESC)) Close_report_panel();
  return 0;
}

int Provision_Report_Cancel_F(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) Close_report_panel();
  return 0;
}

int Provision_Report_Write_F(int panel, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  // The tag belongs to one instrument: the remembered one stays as the commissioning report had it.
  Report_people people = Report_people_recall();
  std::string text;
  GetCtrlVal(panel, PROVISION_REPORT_SITE, &text);
  people.site = text;
  text.clear();
  GetCtrlVal(panel, PROVISION_REPORT_TECHNICIAN, &text);
  people.technician = text;
  std::string why;
  // Remembered before writing. A failure to remember is reported only once a report has been
  // written.
  const bool remembered = Report_people_remember(people, &why);
  const int lang = gvLang;
  std::string path, reason;
  SetWaitCursor(1);
  const int written = Provision_report_write(gvRun, people, &path, &reason);
  SetWaitCursor(0);
  if (!written) {
    // After a failed write the panel stays open with its entries, so the user can try again.
    MessagePopup(kReportTitle.in(lang), (std::string(kNotWritten.in(lang)) + ": " + reason).c_str());
    return 0;
  }
  // The panel closes before the viewer opens the written PDF.
  Close_report_panel();
  Report_open_in_viewer(path, kReportTitle.in(lang));
  if (!remembered) MessagePopup(kReportTitle.in(lang), (std::string(kNotRemembered.in(lang)) + ": " + why).c_str());
  return 0;
}
