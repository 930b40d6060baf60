// The Tools menu: records as CSV, the traffic window, the trend and the instruments on the line, in both languages.
#include "tools_menu.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "globals.h"
#include "lang_text.h"
#include "handles_kt9m.h"
#include "record_folders.h"
#include "records_csv.h"
#include "survey_panel.h"
#include "ui.h"

namespace {

struct Tools_caption {
  int id;
  bool menu;  // the menu's name, else an item's
  const char* text[2];
};
constexpr Tools_caption kCaptions[] = {
    {MENU_TOOLS, true, {"Tools", "工具"}},
    {MENU_EXPORT_CSV, false, {"Export records as CSV...", "紀錄匯出為 CSV..."}},
    {MENU_TRAFFIC, false, {"Traffic...", "通訊紀錄..."}},
    {MENU_TREND, false, {"Trend...", "趨勢圖..."}},
    {MENU_SURVEY, false, {"Instruments on this line...", "此線路上的儀表..."}},
};

constexpr Lang_text kExportTitle{{"Export records as CSV", "紀錄匯出為 CSV"}};
constexpr Lang_text kPickRecords{{"Record files to export (an hour, a day, a range)", "選擇要匯出的紀錄檔"}};
constexpr Lang_text kPickCsv{{"Save the CSV file as", "CSV 檔另存為"}};
constexpr Lang_text kWritten{{"rows written to", "筆資料已寫入"}};
constexpr Lang_text kFailed{{"Export failed", "匯出失敗"}};

// "PV_2024-03-05_14.txt" offers "PV_2024-03-05_14.csv"; a range names its first and last hour.
std::string Csv_name_for(const std::vector<std::string>& paths) {
  auto stem = [](const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) name.resize(name.size() - 4);
    return name;
  };
  std::string first = stem(paths.front()), last = first;
  for (const std::string& p : paths) {
    const std::string s = stem(p);
    if (s < first) first = s;
    if (s > last) last = s;
  }
  if (first == last) return first + ".csv";
  // The kind prefix of the last name adds nothing: "PV_..._09_to_2024-03-05_14.csv".
  const size_t date = last.find_first_of("0123456789");
  return first + "_to_" + (date == std::string::npos ? last : last.substr(date)) + ".csv";
}

}  // namespace

void Tools_menu_Trans(int lang) {
  if (lang != 0 && lang != 1) return;
  for (const Tools_caption& c : kCaptions)
    SetMenuBarAttribute(gvMenu, c.id, c.menu ? ATTR_MENU_NAME : ATTR_ITEM_NAME, c.text[lang]);
  // An open window of the menu follows the language too.
  Survey_window_translate();
}

void Export_CSV_F(int, int, void*, int) {
  char folder[PATH_MAX];
  if (!Record_folder_path(PV_RECORD_FOLDER, folder, sizeof folder)) std::strcpy(folder, ".");
  std::vector<std::string> records;
  if (MultiFileSelectPopup(folder, "*.txt", "*.txt", kPickRecords.in(gvLang), 0, 1, &records) <= 0) return;

  // The CSV goes beside the record folders unless the user picks elsewhere.
  const std::string parent = std::string(folder).substr(0, std::string(folder).find_last_of('/'));
  char csvPath[MAX_PATHNAME_LEN];
  const int picked = FileSelectPopup(parent.c_str(), Csv_name_for(records).c_str(), "*.csv", kPickCsv.in(gvLang),
                                     VAL_SAVE_BUTTON, 0, 1, 1, 1, csvPath);
  if (picked < 0) {
    MessagePopup(kExportTitle.in(gvLang), (std::string(kFailed.in(gvLang)) + ": " + GetUILastErrorText()).c_str());
    return;
  }
  if (picked == VAL_NO_FILE_SELECTED) return;

  int rows = 0;
  std::string reason;
  if (!Export_records_csv(records, csvPath, &rows, &reason)) {
    MessagePopup(kExportTitle.in(gvLang), (std::string(kFailed.in(gvLang)) + ": " + reason).c_str());
    return;
  }
  MessagePopup(kExportTitle.in(gvLang),
               (std::to_string(rows) + " " + kWritten.in(gvLang) + " " + csvPath).c_str());
}
