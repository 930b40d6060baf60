// The traffic window: every Modbus exchange as a row, counters, pause, clear and save.
#include "traffic_window.h"

#include <cstdio>
#include <memory>
#include <string>

#include "globals.h"
#include "lang_text.h"
#include "output_file.h"
#include "traffic_log.h"
#include "ui.h"

namespace {

// The log lives only while the window is open, so a closed window costs the transaction nothing.
std::unique_ptr<Traffic_log> gTraffic;
int gTrafficPanel = 0;
long long gShown = 0;  // rows of the log already in the list

constexpr Lang_text kTitle{{"Traffic", "通訊紀錄"}};
constexpr int kColumnCount = 6;
constexpr Lang_text kColumns[kColumnCount] = {{{"time", "時間"}},     {{"port", "埠"}},     {{"request", "請求"}},
                                              {{"duration", "耗時"}}, {{"result", "結果"}}, {{"reply", "回覆"}}};
constexpr Lang_text kPause{{"Pause", "暫停"}};
constexpr Lang_text kPaused{{"Paused", "已暫停"}};
constexpr Lang_text kClear{{"Clear", "清除"}};
constexpr Lang_text kSave{{"Save...", "儲存..."}};
constexpr Lang_text kSaveTitle{{"Save the traffic as", "通訊紀錄另存為"}};
constexpr Lang_text kSaveFailed{{"Saving the traffic failed", "通訊紀錄儲存失敗"}};
constexpr Lang_text kSaveRemedy{
    {"Any file of that name is unchanged. Free some disk space, or choose another folder you may write to.",
     "原有同名檔案未被改變。請釋放磁碟空間，或選擇可寫入的其他資料夾。"}};

constexpr Lang_text kCounters{{"requests %ld, good %ld, time-outs %ld, CRC errors %ld, exceptions %ld, other %ld",
                                "請求 %ld, 正常 %ld, 逾時 %ld, CRC 錯誤 %ld, 例外 %ld, 其他 %ld"}};

void Show_counters(int panel) {
  const Traffic_counters& c = gTraffic->counters();
  char text[192];
  std::snprintf(text, sizeof text, kCounters.in(gvLang), c.requests, c.good, c.timeouts, c.crcErrors, c.exceptions,
                c.others);
  SetCtrlVal(panel, TRAFFIC_COUNTERS, text);
}

void Show_new_rows(void) {
  const auto& rows = gTraffic->rows();
  // Rows appended since the last tick are the log's running count minus gShown; for example, 130
  // added, 100 shown and 25 kept gives 30 fresh, more than kept, so all 25 are listed, while 5
  // fresh would start at row 20.
  const long long fresh = gTraffic->added() - gShown;
  // Rows the ring already dropped cannot be shown; the list takes what is still kept.
  const long long from = fresh > static_cast<long long>(rows.size()) ? 0 : static_cast<long long>(rows.size()) - fresh;
  int count = 0;
  for (size_t i = static_cast<size_t>(from); i < rows.size(); i++) {
    // A row is appended at the end each time; if that fails the rest are skipped, and the row
    // count read next gives the new row's index.
    if (InsertTableRows(gTrafficPanel, TRAFFIC_ROWS, -1, 1) < 0) break;
    GetNumTableRows(gTrafficPanel, TRAFFIC_ROWS, &count);
    // The fields of the saved line, one per column: what the window shows is what a save writes.
    const std::string line = Traffic_log::line(rows[i]);
    size_t start = 0;
    for (int column = 1; column <= kColumnCount; column++) {
      // The last column takes the rest of the line, tabs included, so the split always yields at
      // most kColumnCount cells.
      const size_t tab = column < kColumnCount ? line.find('\t', start) : std::string::npos;
      const std::string field = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      SetTableCellVal(gTrafficPanel, TRAFFIC_ROWS, MakePoint(column, count), field.c_str());
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  // Set after the loop even when an insert failed, so rows that could not be listed are not tried
  // again.
  gShown = gTraffic->added();
  GetNumTableRows(gTrafficPanel, TRAFFIC_ROWS, &count);
  // The list is cut from the top to the ring's size, so it holds the same rows as the log; for
  // example, 40 listed with 25 kept deletes rows 1 to 15.
  const int excess = count - static_cast<int>(rows.size());
  if (excess > 0) DeleteTableRows(gTrafficPanel, TRAFFIC_ROWS, 1, excess);
  GetNumTableRows(gTrafficPanel, TRAFFIC_ROWS, &count);
  // Only a tick that brought rows moves the active cell to the last row, so a user scrolled
  // elsewhere is not pulled back on idle ticks.
  if (fresh > 0 && count > 0) SetActiveTableCell(gTrafficPanel, TRAFFIC_ROWS, MakePoint(1, count));
  Show_counters(gTrafficPanel);
}

// After this gTraffic is null, so every control callback below, and a timer tick still queued,
// returns without touching the log.
void Close_traffic(void) {
  DiscardPanel(gTrafficPanel);
  gTrafficPanel = 0;
  gTraffic.reset();
  gShown = 0;
}

}  // namespace

int Traffic_panel(void) { return gTrafficPanel; }

void Traffic_F(int, int, void*, int) {
  if (gTrafficPanel > 0) {
    DisplayPanel(gTrafficPanel);
    return;
  }
  // A negative panel handle is the load error; nothing is kept, so the next menu choice tries
  // again.
  const int panel = LoadPanel(0, kTrafficPanelFile, 1);
  if (panel < 0) {
    MessagePopup(kTitle.in(gvLang), GetUILastErrorText());
    return;
  }
  gTrafficPanel = panel;
  // A fresh log for each opening, with gShown at zero to match it: the list starts empty.
  gTraffic = std::make_unique<Traffic_log>();
  gShown = 0;
  SetPanelAttribute(panel, ATTR_TITLE, kTitle.in(gvLang));
  SetPanelAttribute(panel, ATTR_SIZABLE, 1);
  for (int column = 1; column <= kColumnCount; column++)
    SetTableColumnAttribute(panel, TRAFFIC_ROWS, column, ATTR_LABEL_TEXT, kColumns[column - 1].in(gvLang));
  SetCtrlAttribute(panel, TRAFFIC_PAUSE, ATTR_OFF_TEXT, kPause.in(gvLang));
  SetCtrlAttribute(panel, TRAFFIC_PAUSE, ATTR_ON_TEXT, kPaused.in(gvLang));
  SetCtrlAttribute(panel, TRAFFIC_CLEAR, ATTR_LABEL_TEXT, kClear.in(gvLang));
  SetCtrlAttribute(panel, TRAFFIC_SAVE, ATTR_LABEL_TEXT, kSave.in(gvLang));
  Show_counters(panel);
  // The timer starts only once the log exists and the captions are set, since its tick reads both.
  SetCtrlAttribute(panel, TRAFFIC_TIMER, ATTR_ENABLED, 1);
  DisplayPanel(panel);
}

int Traffic_Panel_F(int, int event, void*, int, int) {
  if (event == EVENT_CLOSE) Close_traffic();
  return 0;
}

int Traffic_Timer_F(int, int, int event, void*, int, int) {
  if (event == EVENT_TIMER_TICK && gTraffic) Show_new_rows();
  return 0;
}

int Traffic_Pause_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_COMMIT || !gTraffic) return 0;
  int paused = 0;
  GetCtrlVal(panel, control, &paused);
  // The toggle is on while paused: its on text is kPaused.
  gTraffic->setPaused(paused != 0);
  return 0;
}

int Traffic_Clear_F(int panel, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT || !gTraffic) return 0;
  gTraffic->clear();
  // A count of -1 deletes every row of the list.
  DeleteTableRows(panel, TRAFFIC_ROWS, 1, -1);
  // The running count of rows is not reset by clear, so gShown takes its current value and the
  // next tick finds nothing fresh.
  gShown = gTraffic->added();
  Show_counters(panel);
  return 0;
}

int Traffic_Save_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT || !gTraffic) return 0;
  char path[MAX_PATHNAME_LEN];
  const int picked = FileSelectPopup(".", "traffic.txt", "*.txt", kSaveTitle.in(gvLang), VAL_SAVE_BUTTON, 0, 0, 1, 1, path);
  // A cancelled dialog or a dialog error both return without a message, and nothing is written.
  if (picked <= 0) return 0;
  // Saved as the settings are: an earlier file of that name stays whole until the new one is.
  std::string reason;
  if (!SaveWholeFile(path, gTraffic->text(), &reason))
    MessagePopup(kSaveTitle.in(gvLang), (std::string(kSaveFailed.in(gvLang)) + ": " + reason + "\n" +
                                         kSaveRemedy.in(gvLang)).c_str());
  return 0;
}
