// The commissioning report: built from what this run knows of the instrument, written as a PDF
// into the connection's commissioning folder and opened, or printed.
#include "commissioning_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "cali_readings.h"
#include "commissioning.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "identification.h"
#include "input_file.h"
#include "lang_text.h"
#include "output_file.h"
#include "param_diff.h"
#include "param_file.h"
#include "register_map.h"
#include "report.h"
#include "role_gate.h"
#include "rs232.h"
#include "trend.h"
#include "ui.h"
#include "util.h"

#ifndef KT9M_VERSION
// Used in the report footer and in the Program field. It reads "unknown" when the build defines no
// version.
#define KT9M_VERSION "unknown"
#endif

namespace {

// In seconds. Add_trend keeps only the points from now - 600 to now + 1.
constexpr double kTrendSpan = 600.0;  // the last ten minutes
// The most that Report_people_recall reads of report.ini; the recall holds no more text than this.
constexpr std::size_t kPeopleMaxBytes = 4096;
// The folder used by Report_folder while Commissioning_folder still returns "", that is, before
// any connection.
constexpr const char* kDefaultFolder = "Commissioning";

// Captions of the menu items that Report_menu_Trans sets. text[0] is the English name and text[1]
// the Chinese one, so lang must be 0 or 1.
struct Menu_caption {
  int id;
  const char* text[2];
};
constexpr Menu_caption kCaptions[] = {
    {MENU_COMMISSIONING_REPORT, {"Commissioning report...", "調試報告..."}},
    {MENU_PRINT_REPORT, {"Print...", "列印..."}},
};

constexpr Lang_text kTitle{{"KT9M commissioning report", "KT9M 調試報告"}};
constexpr Lang_text kWindowTitle{{"Commissioning report", "調試報告"}};
constexpr Lang_text kPrintTitle{{"Print the commissioning report", "列印調試報告"}};
constexpr Lang_text kSite{{"Site", "場所"}};
constexpr Lang_text kTag{{"Tag", "儀器位號"}};
constexpr Lang_text kTechnician{{"Technician", "技術人員"}};
constexpr Lang_text kWhen{{"Date and time", "日期時間"}};
constexpr Lang_text kInstrument{{"Instrument", "儀器"}};
// Filled by Instrument_text with the name ("KT9M" or kNotKt9m), then gvHW and gvFW, each shown as
// two hex digits.
constexpr Lang_text kInstrumentText{{"%s, hardware code 0x%02X, firmware V%02X", "%s，硬體代碼 0x%02X，韌體 V%02X"}};
constexpr Lang_text kNotKt9m{{"not a KT9M", "不是 KT9M"}};
constexpr Lang_text kNoInstrument{{"not identified (no instrument answered)", "未識別（沒有儀器回應）"}};
constexpr Lang_text kLink{{"Link", "連線"}};
// Filled by Link_text in this order: COM number, port path, baud rate, data bits, parity letter,
// stop bits, instrument ID.
constexpr Lang_text kLinkText{{"COM%d (%s), %ld %d%c%d, ID %d", "COM%d (%s)，%ld %d%c%d，位址 %d"}};
constexpr Lang_text kLinkUnopened{{"COM%d (not opened), ID %d", "COM%d（未開啟），位址 %d"}};
constexpr Lang_text kProgram{{"Program", "程式"}};
constexpr Lang_text kAsFoundFile{{"As found record", "到場時參數檔"}};
constexpr Lang_text kAsLeftFile{{"As left record", "離場時參數檔"}};
constexpr Lang_text kNoFile{{"none", "無"}};
constexpr Lang_text kUnreadable{{"%s (not readable: %s)", "%s（無法讀取：%s）"}};
constexpr Lang_text kSettingsHeading{{"Settings: as found and as left", "設定：到場時與離場時"}};
// Headers of the five-column table in Add_settings. The column widths there must follow the same
// order.
constexpr Lang_text kColumns[] = {{{"Address", "位址"}},
                                  {{"Setting", "設定"}},
                                  {{"As found", "到場時"}},
                                  {{"As left", "離場時"}},
                                  {{"Changed", "變更"}}};
constexpr Lang_text kChanged{{"changed", "已變更"}};
constexpr Lang_text kNoAsFound{{"no as-found record", "無到場時參數檔"}};
constexpr Lang_text kNoAsLeft{{"no as-left record", "無離場時參數檔"}};
// The first %d is the number of settings that differ and the second is WRITE_ALL_ENTRIES.
constexpr Lang_text kChangedCount{{"%d of %d settings changed between as found and as left.",
                                   "到場時與離場時之間 %d／%d 個設定已變更。"}};
constexpr Lang_text kNotRun{{"Verification: no write all in this connection.", "驗證：此連線尚未寫入全部。"}};
constexpr Lang_text kVerified{{"Verification: Write all OK, verified (%s).", "驗證：寫入全部正確，已驗證（%s）。"}};
// Chosen when exactly one setting was not kept, so the sentence reads in the singular.
constexpr Lang_text kNotKeptOne{{"Verification: Write all OK, 1 setting not kept (%s).",
                                 "驗證：寫入全部正確，1 個設定未保留（%s）。"}};
constexpr Lang_text kNotKept{{"Verification: Write all OK, %d settings not kept (%s).",
                              "驗證：寫入全部正確，%d 個設定未保留（%s）。"}};
constexpr Lang_text kUnverified{
    {"Verification: the last write all is not verified (it failed, its read-back failed, or verification is off).",
     "驗證：最後一次寫入全部未經驗證（寫入失敗、讀回失敗或驗證已關閉）。"}};
// Headers of the four-column table in Report_add_not_kept. That table lists only the settings
// whose read-back differs from what was written.
constexpr Lang_text kNotKeptColumns[] = {
    {{"Address", "位址"}}, {{"Setting", "設定"}}, {{"Written", "寫入值"}}, {{"Instrument holds", "儀器保存值"}}};
constexpr Lang_text kCalibrationHeading{{"Calibration", "校正"}};
constexpr Lang_text kAdcCounts{{"ADC counts", "ADC 計數"}};
constexpr Lang_text kAdcText{{"CH%d: AD0 %d, AD1 %d", "CH%d：AD0 %d，AD1 %d"}};
constexpr Lang_text kTemperatureOffset{{"Temperature offset (Tr)", "溫度補償 (Tr)"}};
// Arguments in order: temperature, offset, raw count, read time.
constexpr Lang_text kTrText{{"Tr %.1f °C, offset %.1f °C, raw %d (read %s)", "Tr %.1f °C，補償 %.1f °C，原始值 %d（讀取於 %s）"}};
constexpr Lang_text kReadAt{{"read %s", "讀取於 %s"}};
constexpr Lang_text kNotRead{{"not read", "未讀取"}};
// Shown in both calibration fields when the role is below what the calibration page needs.
constexpr Lang_text kNotShown{{"not read (the calibration page is not shown to this role)", "未讀取（此角色不顯示校正頁）"}};
constexpr Lang_text kTrendHeading{{"Live trend, last 10 minutes", "即時趨勢（最近 10 分鐘）"}};
constexpr Lang_text kTrendCaption{{"PV of each channel from %s to %s", "各通道 PV，%s 至 %s"}};
constexpr Lang_text kNoTrend{{"The monitor did not run in the last 10 minutes: there is no trend to show.",
                              "最近 10 分鐘監視未執行，沒有趨勢可顯示。"}};
constexpr Lang_text kTime{{"local time", "本地時間"}};
constexpr Lang_text kFooter{{"KT9M %s - commissioning report - %s", "KT9M %s－調試報告－%s"}};
constexpr Lang_text kPage{{"Page %d of %d", "第 %d 頁，共 %d 頁"}};

// The panel's top line: the instrument and link text, then the folder the PDF goes into.
constexpr Lang_text kInstrumentLine{{"%s\nThe report is written into %s/", "%s\n報告寫入 %s/"}};
constexpr Lang_text kWritePdf{{"Write PDF", "產生 PDF"}};
constexpr Lang_text kPrintButton{{"Print...", "列印..."}};
constexpr Lang_text kCancel{{"Cancel", "取消"}};
constexpr Lang_text kSiteTip{{"Where the instrument is installed (plant, building, panel); remembered for the next report",
                              "儀器安裝地點（工廠、建築、盤面）；下次報告會記住"}};
constexpr Lang_text kTagTip{{"The instrument's tag on the site's drawings (e.g. TIC-101); remembered for the next report",
                             "儀器在現場圖面上的位號（例如 TIC-101）；下次報告會記住"}};
constexpr Lang_text kTechnicianTip{{"Who commissioned or serviced the instrument; remembered for the next report",
                                    "調試或維修儀器的人員；下次報告會記住"}};
constexpr Lang_text kWriteTip{{"Writes the report as a PDF into the connection's Commissioning folder and opens it",
                               "將報告以 PDF 寫入此連線的 Commissioning 資料夾並開啟"}};
constexpr Lang_text kPrintTip{{"Sends the report to a printer chosen in the print dialog",
                               "在列印對話框選擇印表機並列印報告"}};
constexpr Lang_text kCancelTip{{"Closes this window; nothing is written", "關閉此視窗，不寫入任何資料"}};
constexpr Lang_text kNotWritten{{"The report is not written", "報告未寫入"}};
constexpr Lang_text kNotPrinted{{"The report is not printed", "報告未列印"}};
constexpr Lang_text kNotRemembered{{"Site, tag and technician are not remembered for the next report",
                                    "場所、位號與技術人員未能記住供下次使用"}};
constexpr Lang_text kNoViewer{{"The report is written, but it cannot be opened on this desktop (%s).\nIt is here:\n%s",
                               "報告已寫入，但無法在此桌面開啟（%s）。\n檔案位置：\n%s"}};

// Handle of the report window; 0 means none is loaded. Show_panel reuses it while it still
// answers, and Close_panel sets it back to 0.
int gvReport_Panel = 0;
// Set by Show_panel each time the window is shown and read by Report_Action_F when the button is
// pressed.
int gvReport_Printing = 0;  // the window's action: 0 write the PDF, 1 print

// Shows seconds since the epoch as local HH:MM:SS, with the fraction truncated. It returns "" when
// localtime_r cannot convert the time.
std::string Clock_text(double seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm at{};
  char text[32] = "";
  if (localtime_r(&t, &at)) std::strftime(text, sizeof text, "%H:%M:%S", &at);
  return text;
}

// A line of the remembered file stays one line whatever was typed.
std::string One_line(const std::string& text) {
  // Each CR and LF becomes a space, so a typed value cannot start a new key=value line. For
  // example, "Plant A\r\nHall 2" is stored as "Plant A  Hall 2".
  std::string line;
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  return line;
}

// present is false when the connection has no such path. read is false when reading or parsing
// failed, and reason then says why. file holds values only when read is true.
struct Loaded_record {
  bool present = false;  // the connection has such a file
  bool read = false;     // and it was read
  std::string path;
  std::string reason;
  Param_file file;
};

Loaded_record Load_record(const std::string& path) {
  Loaded_record record;
  record.path = path;
  record.present = !path.empty();
  if (!record.present) return record;
  std::string text;
  // Parsing runs only when the read succeeded, and read is true only if both steps succeed. Either
  // failure leaves its reason in record.reason.
  record.read = ReadInputFile(path, &text, PARAM_FILE_MAX_BYTES, &record.reason) &&
                Param_file_parse(text, &record.file, &record.reason);
  return record;
}

// Three cases: no file gives "none"; a file that could not be read gives its path with the reason;
// otherwise just the path.
std::string Record_field(const Loaded_record& record, int lang) {
  if (!record.present) return kNoFile.in(lang);
  if (!record.read) return FormatText(kUnreadable.in(lang), record.path.c_str(), record.reason.c_str());
  return record.path;
}

std::string Link_text(int lang) {
  rs232::ComSettings last;
  // When no settings are known for gvCOM, the line counts as not opened, and only the COM number
  // and ID are shown.
  if (!rs232::LastComSettings(gvCOM, &last)) return FormatText(kLinkUnopened.in(lang), gvCOM, gvID);
  // 1 is odd, 2 is even, and any other value is none. A port at 9600 baud with even parity
  // therefore reads "9600 8E1".
  const char parity = last.parity == 1 ? 'O' : last.parity == 2 ? 'E' : 'N';
  return FormatText(kLinkText.in(lang), gvCOM, last.path.c_str(), last.baudRate, last.dataBits, parity, last.stopBits,
                gvID);
}

std::string Instrument_text(int lang) {
  // Hardware and firmware codes both zero mean no instrument has been identified.
  if (gvHW == 0 && gvFW == 0) return kNoInstrument.in(lang);
  // Any hardware code other than KT9M_HW_CODE is called "not a KT9M", and its codes are still
  // printed.
  return FormatText(kInstrumentText.in(lang), gvHW == KT9M_HW_CODE ? "KT9M" : kNotKt9m.in(lang), gvHW, gvFW);
}

std::string Setting_name(int i) {
  char name[PARA_NAME_SIZE + 1] = "";
  address_search_Paras_name(Write_all_setting_at(i).address, name);
  return name;
}

// The address as four hex digits, for example 0x002A.
std::string Address_text(int i) { return FormatText("0x%04X", Write_all_setting_at(i).address); }

// Writes one sentence for the state of the last verification. NOT_RUN and any unknown state fall
// to the default text.
void Add_verification(int report, int lang) {
  const Commissioning_verification& v = Commissioning_last_verification();
  switch (v.state) {
    case COMMISSIONING_VERIFIED:
      AddReportText(report, FormatText(kVerified.in(lang), v.when.c_str()).c_str());
      break;
    case COMMISSIONING_NOT_KEPT: {
      AddReportText(report, v.notKept == 1 ? FormatText(kNotKeptOne.in(lang), v.when.c_str()).c_str()
                                           : FormatText(kNotKept.in(lang), v.notKept, v.when.c_str()).c_str());
      // Under the sentence comes a table of the settings that differ, built from the same written
      // and held arrays.
      Report_add_not_kept(report, lang, v.written, v.held);
      break;
    }
    case COMMISSIONING_UNVERIFIED:
      AddReportText(report, kUnverified.in(lang));
      break;
    default:
      AddReportText(report, kNotRun.in(lang));
      break;
  }
}

// Puts the heading and the verification first. Then it builds one table row for every write-all
// entry, comparing the as-found values with the as-left values.
void Add_settings(int report, int lang, const Loaded_record& found, const Loaded_record& left) {
  AddReportHeading(report, kSettingsHeading.in(lang));
  Add_verification(report, lang);
  int changed = 0;
  // Changes are counted only when both records were read. If three values differ, the line reads
  // "3 of N settings changed", where N is WRITE_ALL_ENTRIES.
  if (found.read && left.read) {
    // Each comparison is a bool, so every differing entry adds exactly 1.
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) changed += found.file.values[i] != left.file.values[i];
    AddReportText(report, FormatText(kChangedCount.in(lang), changed, WRITE_ALL_ENTRIES).c_str());
  }
  const char* headers[5];
  for (int c = 0; c < 5; c++) headers[c] = kColumns[c].in(lang);
  // Relative widths for Address, Setting, As found, As left and Changed, in that order.
  const double widths[] = {1.1, 3.4, 2.3, 2.3, 1.2};
  AddReportTable(report, 5, headers, widths);
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    const std::string address = Address_text(i), name = Setting_name(i);
    // A record that is missing or unreadable fills its column with a placeholder text instead of
    // values.
    const std::string before = found.read ? Para_shown_text(i, found.file.values) : kNoAsFound.in(lang);
    const std::string after = left.read ? Para_shown_text(i, left.file.values) : kNoAsLeft.in(lang);
    // The row is highlighted and marked "changed" only when both records were read and their
    // values differ.
    const bool differs = found.read && left.read && found.file.values[i] != left.file.values[i];
    const char* cells[] = {address.c_str(), name.c_str(), before.c_str(), after.c_str(),
                           differs ? kChanged.in(lang) : ""};
    AddReportRow(report, cells, differs);
  }
}

void Add_calibration(int report, int lang) {
  AddReportHeading(report, kCalibrationHeading.in(lang));
  // A user whose role is below the calibration need gets placeholders, and the stored readings are
  // not used.
  if (gvUser < Role_needed(NEED_CALIBRATION)) {
    AddReportField(report, kAdcCounts.in(lang), kNotShown.in(lang));
    AddReportField(report, kTemperatureOffset.in(lang), kNotShown.in(lang));
    return;
  }
  const Cali_readings& r = Cali_last_readings();
  if (r.adcRead) {
    std::string counts = FormatText(kReadAt.in(lang), r.adcWhen.c_str());
    // Each channel takes a pair of counts: channel k+1 shows adc[2k] as AD0 and adc[2k+1] as AD1.
    // So k=2 gives the CH3 line from adc[4] and adc[5].
    for (int k = 0; k < kCaliAdcCounts / 2; k++)
      counts += "\n" + FormatText(kAdcText.in(lang), k + 1, r.adc[2 * k], r.adc[2 * k + 1]);
    AddReportField(report, kAdcCounts.in(lang), counts.c_str());
  } else {
    AddReportField(report, kAdcCounts.in(lang), kNotRead.in(lang));
  }
  AddReportField(report, kTemperatureOffset.in(lang),
                 r.trRead ? FormatText(kTrText.in(lang), r.trTemperature, r.trOffset, r.trRaw, r.trWhen.c_str()).c_str()
                          : kNotRead.in(lang));
}

// One colour per trend channel, in the same order as the labels CH1 to CH5.
constexpr int kTraceColours[kTrendChannels] = {0xD62728, 0x1F77B4, 0x2CA02C, 0xFF7F0E, 0x9467BD};

void Add_trend(int report, int lang) {
  AddReportHeading(report, kTrendHeading.in(lang));
  const double now = Trend_now();
  std::vector<double> times;
  std::vector<double> values[kTrendChannels];
  bool any[kTrendChannels] = {};
  for (const Trend_point& p : Trend_points()) {
    // With now = 1000, points from 400 to 1001 are kept. Points older than the span, or more than
    // one second ahead, are skipped.
    if (p.time < now - kTrendSpan || p.time > now + 1) continue;
    times.push_back(p.time);
    for (int c = 0; c < kTrendChannels; c++) {
      values[c].push_back(p.pv[c]);
      // Every value is pushed, even NaN, so each channel stays aligned with times. A channel is
      // drawn only when at least one of its values is finite.
      any[c] = any[c] || std::isfinite(p.pv[c]);
    }
  }
  std::vector<ReportTrace> traces;
  static const char* const kLabels[kTrendChannels] = {"CH1", "CH2", "CH3", "CH4", "CH5"};
  for (int c = 0; c < kTrendChannels; c++) {
    // The trace points into values[c]. Those vectors are not changed again before AddReportChart
    // reads them.
    if (any[c]) traces.push_back({kLabels[c], kTraceColours[c], values[c].data()});
  }
  // A chart needs at least two times and one channel with a finite value; without them a sentence
  // replaces the chart.
  if (times.size() < 2 || traces.empty()) {
    AddReportText(report, kNoTrend.in(lang));
    return;
  }
  const std::string caption =
      FormatText(kTrendCaption.in(lang), Clock_text(times.front()).c_str(), Clock_text(times.back()).c_str());
  AddReportChart(report, caption.c_str(), times.data(), static_cast<int>(times.size()), traces.data(),
                 static_cast<int>(traces.size()), kTime.in(lang));
}

std::string Report_folder(void) {
  const std::string folder = Commissioning_folder();
  return folder.empty() ? kDefaultFolder : folder;
}

// Each folder of a relative path made when missing.
bool Make_folders(const std::string& folder, std::string* reason) {
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = folder.find('/', at + 1);
    const std::string part = folder.substr(0, at);
    if (part.empty()) continue;
    struct stat st {};
    if (stat(part.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      *reason = part + ": not a folder";
      return false;
    }
    if (MakeDir(part.c_str()) < 0 && errno != EEXIST) {
      *reason = GetUtilLastErrorText();
      return false;
    }
  }
  return true;
}

// The path is returned unchanged when it already starts with '/' or when the working folder cannot
// be read.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[kUtilPathBufferSize] = "";
  if (GetDir(here) < 0) return path;
  return std::string(here) + "/" + path;
}

// Loads the window only when there is none, or when the stored handle no longer answers.
// Remembered names are filled in only on that load, so text typed into an open window stays.
// Title, captions and the action button are set on every call, so they follow the current language
// and action.
void Show_panel(int printing) {
  char title[256];
  if (gvReport_Panel > 0 && GetPanelAttribute(gvReport_Panel, ATTR_TITLE, title) < 0) gvReport_Panel = 0;
  if (gvReport_Panel <= 0) {
    const int panel = LoadPanel(0, kReportPanelFile, 1);
    if (panel < 0) {
      MessagePopup(kWindowTitle.in(gvLang), GetUILastErrorText());
      return;
    }
    gvReport_Panel = panel;
    const Report_people people = Report_people_recall();
    SetCtrlVal(panel, REPORT_SITE, people.site.c_str());
    SetCtrlVal(panel, REPORT_TAG, people.tag.c_str());
    SetCtrlVal(panel, REPORT_TECHNICIAN, people.technician.c_str());
  }
  const int panel = gvReport_Panel;
  const int lang = gvLang;
  // Report_Action_F reads this to choose between the PDF and the printer.
  gvReport_Printing = printing;
  SetPanelAttribute(panel, ATTR_TITLE, printing ? kPrintTitle.in(lang) : kWindowTitle.in(lang));
  const std::string line = FormatText(kInstrumentLine.in(lang), (Instrument_text(lang) + " - " + Link_text(lang)).c_str(),
                                  Report_folder().c_str());
  SetCtrlVal(panel, REPORT_INSTRUMENT, line.c_str());
  struct Caption {
    int control;
    const Lang_text* label;
    const Lang_text* tip;
  };
  const Caption captions[] = {
      {REPORT_SITE, &kSite, &kSiteTip},
      {REPORT_TAG, &kTag, &kTagTip},
      {REPORT_TECHNICIAN, &kTechnician, &kTechnicianTip},
      {REPORT_ACTION, printing ? &kPrintButton : &kWritePdf, printing ? &kPrintTip : &kWriteTip},
      {REPORT_CANCEL, &kCancel, &kCancelTip},
  };
  for (const Caption& c : captions) {
    SetCtrlAttribute(panel, c.control, ATTR_LABEL_TEXT, c.label->in(lang));
    SetCtrlAttribute(panel, c.control, ATTR_TOOLTIP_TEXT, c.tip->in(lang));
  }
  DisplayPanel(panel);
}

// Reads the three fields into a 256-character buffer. The buffer is cleared before each field, so
// each one starts empty.
Report_people Typed_people(int panel) {
  Report_people people;
  char text[256] = "";
  GetCtrlVal(panel, REPORT_SITE, text);
  people.site = text;
  text[0] = '\0';
  GetCtrlVal(panel, REPORT_TAG, text);
  people.tag = text;
  text[0] = '\0';
  GetCtrlVal(panel, REPORT_TECHNICIAN, text);
  people.technician = text;
  return people;
}

// Zeroing the handle makes the next Show_panel load a new window.
void Close_panel(void) {
  if (gvReport_Panel > 0) DiscardPanel(gvReport_Panel);
  gvReport_Panel = 0;
}

}  // namespace

// Returns "" when the user's config folder is unknown. Report_people_recall then returns empty
// names.
std::string Report_people_file(void) {
  std::string folder;
  if (GetUserConfigDir(&folder) < 0) return "";
  return folder + "/report.ini";
}

Report_people Report_people_recall(void) {
  Report_people people;
  const std::string file = Report_people_file();
  std::string text, reason;
  // A missing or unreadable file is not an error here: the report starts with empty fields.
  if (file.empty() || !ReadInputFile(file, &text, kPeopleMaxBytes, &reason)) return people;
  std::size_t start = 0;
  // Each line is split at its first '=', so the value keeps any later '='. Lines with no '=', such
  // as the header and the section line, are skipped. When a key appears twice, the later line
  // wins.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // On the last line end equals the text size, so start passes the end and the loop stops.
    start = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "site") people.site = value;
    if (key == "tag") people.tag = value;
    if (key == "technician") people.technician = value;
  }
  return people;
}

// Rewrites the whole file each time. It returns the result of SaveWholeFile, or 0 with the error
// text when the config folder is unknown.
int Report_people_remember(const Report_people& people, std::string* reason) {
  std::string folder;
  if (GetUserConfigDir(&folder) < 0) {
    *reason = GetUtilLastErrorText();
    return 0;
  }
  // Written in the key=value form that Report_people_recall parses, with each value forced onto a
  // single line.
  const std::string text = "# KT9M: site, tag and technician of the last commissioning report\n[report]\nsite=" +
                           One_line(people.site) + "\ntag=" + One_line(people.tag) +
                           "\ntechnician=" + One_line(people.technician) + "\n";
  return SaveWholeFile(folder + "/report.ini", text, reason);
}

// When withTag is 0 the tag field is left out, and only site and technician are shown.
void Report_add_people(int report, const Report_people& people, int lang, int withTag) {
  AddReportField(report, kSite.in(lang), people.site.c_str());
  if (withTag) AddReportField(report, kTag.in(lang), people.tag.c_str());
  AddReportField(report, kTechnician.in(lang), people.technician.c_str());
}

// Both arrays hold WRITE_ALL_ENTRIES values in write-all order. Only differing entries get a row,
// and each such row is highlighted.
void Report_add_not_kept(int report, int lang, const int written[], const int held[]) {
  const char* headers[4];
  for (int c = 0; c < 4; c++) headers[c] = kNotKeptColumns[c].in(lang);
  const double widths[] = {1.2, 4, 2.2, 2.2};
  AddReportTable(report, 4, headers, widths);
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    if (written[i] == held[i]) continue;
    const std::string address = Address_text(i), name = Setting_name(i);
    const std::string w = Para_shown_text(i, written), h = Para_shown_text(i, held);
    const char* cells[] = {address.c_str(), name.c_str(), w.c_str(), h.c_str()};
    AddReportRow(report, cells, 1);
  }
}

int Report_claim_file(const std::string& folder, const std::string& stem, std::string* path, std::string* reason) {
  if (!Make_folders(folder, reason)) return 0;
  // Never over an earlier report: the name is claimed by an exclusive create (two within one
  // second get a number), and the whole PDF then replaces the empty claim.
  for (int n = 1;; n++) {
    // Names are tried in order: stem.pdf, then stem_2.pdf, stem_3.pdf and so on. For example, n=3
    // gives "<stem>_3.pdf".
    const std::string name = folder + "/" + stem + (n > 1 ? "_" + std::to_string(n) : "") + ".pdf";
    // O_EXCL makes the create fail with EEXIST when the name is taken. A successful claim is
    // closed at once and leaves an empty file.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      *path = name;
      return 1;
    }
    // Any error other than an existing name, or a thousandth attempt, ends the search with the
    // name and errno text.
    if (errno != EEXIST || n >= 1000) {
      *reason = name + ": " + std::strerror(errno);
      return 0;
    }
  }
}

// The path is made absolute for the viewer. When no viewer opens, a message shows why and where
// the file is.
void Report_open_in_viewer(const std::string& path, const char* title) {
  const std::string full = Absolute(path);
  if (OpenFileInViewer(full) < 0) {
    MessagePopup(title, FormatText(kNoViewer.in(gvLang), GetUtilLastErrorText(), full.c_str()).c_str());
  }
}

// Returns a report handle, or the negative result of NewReport; the caller must discard the
// report. Any lang other than 1 is treated as 0.
int Commissioning_report_document(const Report_people& people, int lang) {
  lang = lang == 1 ? 1 : 0;
  const int report = NewReport(kTitle.in(lang));
  if (report < 0) return report;
  // One timestamp serves both the footer and the Date and time field, so the two always agree.
  const std::string when = LocalTimeText("%Y-%m-%d %H:%M:%S");
  SetReportFooter(report, FormatText(kFooter.in(lang), KT9M_VERSION, when.c_str()).c_str());
  SetReportPageFormat(report, kPage.in(lang));
  const Loaded_record found = Load_record(Commissioning_as_found_path());
  const Loaded_record left = Load_record(Commissioning_as_left_path());
  Report_add_people(report, people, lang, 1);
  AddReportField(report, kWhen.in(lang), when.c_str());
  AddReportField(report, kInstrument.in(lang), Instrument_text(lang).c_str());
  AddReportField(report, kLink.in(lang), Link_text(lang).c_str());
  AddReportField(report, kProgram.in(lang), "KT9M " KT9M_VERSION);
  AddReportField(report, kAsFoundFile.in(lang), Record_field(found, lang).c_str());
  AddReportField(report, kAsLeftFile.in(lang), Record_field(left, lang).c_str());
  Add_settings(report, lang, found, left);
  Add_calibration(report, lang);
  Add_trend(report, lang);
  return report;
}

// Claims the file name before building the report. When building or saving fails, the empty claim
// is removed and the reason is returned.
int Commissioning_report_write(const Report_people& people, std::string* path, std::string* reason) {
  std::string name;
  if (!Report_claim_file(Report_folder(), "report_" + LocalTimeText("%Y-%m-%d_%H%M%S"), &name, reason)) return 0;
  const int report = Commissioning_report_document(people, gvLang);
  const int saved = report < 0 ? report : SaveReportPDF(report, name.c_str());
  if (saved < 0) {
    *reason = GetReportLastErrorText();
    std::remove(name.c_str());
  }
  if (report > 0) DiscardReport(report);
  if (saved < 0) return 0;
  *path = name;
  return 1;
}

int Report_panel(void) { return gvReport_Panel; }

// Any language other than 0 or 1 leaves the menu as it is.
void Report_menu_Trans(int lang) {
  if (lang != 0 && lang != 1) return;
  for (const Menu_caption& c : kCaptions) SetMenuBarAttribute(gvMenu, c.id, ATTR_ITEM_NAME, c.text[lang]);
}

// The menu entry for the PDF: shows the window in write mode.
void Commissioning_report_F(int, int, void*, int) { Show_panel(0); }

// The menu entry for printing: the same window, in print mode.
void Print_report_F(int, int, void*, int) { Show_panel(1); }

// Closing the window by its frame discards it, the same as Cancel.
int Report_Panel_F(int panel, int event, void*, int, int) {
  if (event == EVENT_CLOSE && panel == gvReport_Panel) Close_panel();
  return 0;
}

int Report_Cancel_F(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) Close_panel();
  return 0;
}

int Report_Action_F(int panel, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  const Report_people people = Typed_people(panel);
  std::string why;
  // The report comes first: a settings folder that cannot be written costs only the memory.
  const bool remembered = Report_people_remember(people, &why);
  const int lang = gvLang;
  // In print mode the report is built, printed and discarded. A print error shows a message and
  // still closes the window.
  if (gvReport_Printing) {
    const int report = Commissioning_report_document(people, lang);
    const int printed = report < 0 ? report : PrintReport(report);
    if (printed < 0) {
      MessagePopup(kPrintTitle.in(lang), (std::string(kNotPrinted.in(lang)) + ": " + GetReportLastErrorText()).c_str());
    }
    if (report > 0) DiscardReport(report);
    if (printed == 0) return 0;  // cancelled in the print dialog: the window stays for another try
    Close_panel();
  } else {
    std::string path, reason;
    // The wait cursor covers building the report and saving the PDF.
    SetWaitCursor(1);
    const int written = Commissioning_report_write(people, &path, &reason);
    SetWaitCursor(0);
    // On failure the window stays open with the typed names, so the user can try again.
    if (!written) {
      MessagePopup(kWindowTitle.in(lang), (std::string(kNotWritten.in(lang)) + ": " + reason).c_str());
      return 0;
    }
    Close_panel();
    Report_open_in_viewer(path, kWindowTitle.in(lang));
  }
  // A failure to remember the names is reported last, after the report was written or printed.
  if (!remembered) MessagePopup(kWindowTitle.in(lang), (std::string(kNotRemembered.in(lang)) + ": " + why).c_str());
  return 0;
}
