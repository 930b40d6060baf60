// Compare with instrument: a parameter file against what the instrument holds now, nothing written.
#include "param_compare.h"

#include <cstdio>

#include "fail_reason.h"
#include "globals.h"
#include "lang_text.h"
#include "link_status.h"
#include "long_operation.h"
#include "param_file_menu.h"
#include "read_all.h"
#include "ui.h"

namespace {

int gvCompare_Panel = 0;
std::vector<Para_difference> gvDifferences;

constexpr Lang_text kTitle{{"Compare with instrument", "與儀器比對"}};
constexpr Lang_text kColumns[] = {
    {{"setting", "設定"}}, {{"address", "位址"}}, {{"file", "檔案"}}, {{"instrument", "儀器"}}};
constexpr Lang_text kBusy{{"A read or write of the instrument is still waiting to run; try again when it is done.",
                           "尚有讀寫儀器的動作等待執行，請完成後再試。"}};
constexpr Lang_text kClose{{"Close", "關閉"}};
constexpr Lang_text kNoDifferences{{"%s: no differences (%d settings compared)", "%s：沒有差異（比對 %d 個設定）"}};
constexpr Lang_text kSomeDifferences{{"%s: %d of %d settings differ", "%s：%d／%d 個設定不同"}};
constexpr Lang_text kReadFailed{
    {"Compare failed: reading %d registers from 0x%04X failed: %s\nNothing was written to the instrument.",
     "比對失敗：讀取 0x%04X 起 %d 個暫存器失敗：%s\n沒有寫入任何資料到儀器。"}};

void Show(const std::string& fileName) {
  char summary[MAX_PATHNAME_LEN + 96];
  const int count = static_cast<int>(gvDifferences.size());
  if (count == 0) {
    std::snprintf(summary, sizeof summary, kNoDifferences.in(gvLang), fileName.c_str(), WRITE_ALL_ENTRIES);
  } else {
    std::snprintf(summary, sizeof summary, kSomeDifferences.in(gvLang), fileName.c_str(), count, WRITE_ALL_ENTRIES);
  }
  const char* columns[COMPARE_COLUMNS] = {kColumns[0].in(gvLang), kColumns[1].in(gvLang), kColumns[2].in(gvLang),
                                          kColumns[3].in(gvLang)};
  Compare_show(kTitle.in(gvLang), summary, count == 0 ? UI_GREEN : UI_RED, columns, gvDifferences);
}

}  // namespace

void Compare_show(const char* title, const char* summary, int colour, const char* const columns[COMPARE_COLUMNS],
                  const std::vector<Para_difference>& rows) {
  // The window may have gone with the panels of an earlier run of the loop.
  char shownTitle[256];
  // A panel handle whose title can no longer be read is taken as gone and forgotten, so the window
  // is loaded afresh below rather than a dead handle being filled in.
  if (gvCompare_Panel > 0 && GetPanelAttribute(gvCompare_Panel, ATTR_TITLE, shownTitle) < 0) gvCompare_Panel = 0;
  if (gvCompare_Panel <= 0) {
    const int panel = LoadPanel(0, kComparePanelFile, 1);
    if (panel < 0) {
      MessagePopup(title, GetUILastErrorText());
      return;
    }
    gvCompare_Panel = panel;
  }
  const int panel = gvCompare_Panel;
  SetPanelAttribute(panel, ATTR_TITLE, title);
  SetPanelAttribute(panel, ATTR_SIZABLE, 1);
  // Table columns are numbered from 1, while the captions array starts at 0.
  for (int column = 1; column <= COMPARE_COLUMNS; ++column) {
    SetTableColumnAttribute(panel, COMPARE_ROWS, column, ATTR_LABEL_TEXT, columns[column - 1]);
  }
  SetCtrlAttribute(panel, COMPARE_CLOSE, ATTR_LABEL_TEXT, kClose.in(gvLang));
  SetCtrlAttribute(panel, COMPARE_SUMMARY, ATTR_TEXT_COLOR, colour);
  SetCtrlVal(panel, COMPARE_SUMMARY, summary);
  const int count = static_cast<int>(rows.size());
  // Every old row is deleted and exactly one row per difference is appended, so a second compare
  // never keeps rows from the first. With no differences the table stays empty and only the green
  // summary speaks.
  DeleteTableRows(panel, COMPARE_ROWS, 1, -1);
  InsertTableRows(panel, COMPARE_ROWS, -1, count);
  for (int row = 1; row <= count; ++row) {
    const Para_difference& d = rows[static_cast<std::size_t>(row - 1)];
    char address[16];
    std::snprintf(address, sizeof address, "0x%04X", d.address);
    const char* cells[COMPARE_COLUMNS] = {d.name.c_str(), address, d.before.c_str(), d.after.c_str()};
    for (int column = 1; column <= COMPARE_COLUMNS; ++column) {
      SetTableCellVal(panel, COMPARE_ROWS, MakePoint(column, row), cells[column - 1]);
    }
  }
  DisplayPanel(panel);
}

int Compare_panel(void) { return gvCompare_Panel; }

const std::vector<Para_difference>& Compare_last_differences(void) { return gvDifferences; }

// Nothing here writes to the instrument. The file is chosen before any read, so a cancelled pick
// costs no traffic.
void Compare_F(int, int, void*, int) {
  // A staged action would talk to the instrument between these reads and its own.
  if (gvT_paras_Act != 0) {
    MessagePopup(kTitle.in(gvLang), kBusy.in(gvLang));
    return;
  }
  Param_file file;
  std::string path;
  if (!Param_file_pick(kTitle.in(gvLang), &file, &path)) return;

  int held[WRITE_ALL_ENTRIES] = {0};
  int failedStart = 0, failedCount = 0;
  // Begin and end bracket only the read. The failure reason is taken from the link before the
  // controls come back, and the link state is shown again only after that.
  Long_operation_begin();
  Link_reopen_if_gone();
  const int ok = Read_all_values(held, &failedStart, &failedCount);
  if (!ok) Fail_reason_from_link();
  Long_operation_end();
  Link_show();
  if (!ok) {
    char text[640];
    // The Chinese text names the start address before the count, while the English one has the
    // count first. The same two values are therefore passed in the order each format string
    // expects.
    if (gvLang == 1) {
      std::snprintf(text, sizeof text, kReadFailed.in(gvLang), failedStart, failedCount, Fail_reason_text());
    } else {
      std::snprintf(text, sizeof text, kReadFailed.in(gvLang), failedCount, failedStart, Fail_reason_text());
    }
    MessagePopup(kTitle.in(gvLang), text);
    return;
  }
  // The file is the first set and the instrument the second, so the "file" column shows the before
  // text and the "instrument" column the after text.
  gvDifferences = Para_differences(file.values, held);
  Show(Param_file_base_name(path));
}

// Closing forgets the handle as well as discarding the panel, so the next Compare_show loads a new
// window.
int Compare_Panel_F(int panel, int event, void*, int eventData1, int) {
  // Escape puts the result away, as the close box does.
  if (event == EVENT_CLOSE || (event == EVENT_KEYPRESS && eventData1 == KEY_ESC)) {
    DiscardPanel(panel);
    gvCompare_Panel = 0;
  }
  return 0;
}

// Only a commit closes the window; every other event on the button is ignored.
int Compare_Close_F(int panel, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  DiscardPanel(panel);
  gvCompare_Panel = 0;
  return 0;
}
