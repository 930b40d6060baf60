// The File menu's parameter-file commands: save the pages to a file, load a file into the pages.
#include "param_file_menu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "ctrl_access.h"
#include "decimal_point.h"
#include "globals.h"
#include "link_status.h"
#include "handles_kt9m.h"
#include "input_file.h"
#include "lang_text.h"
#include "modbus_reason.h"
#include "para_tooltips.h"
#include "param_diff.h"
#include "param_table.h"
#include "param_values.h"
#include "paras_source.h"
#include "read_all.h"
#include "register_map.h"
#include "ui.h"
#include "util.h"

namespace {

constexpr int kParasStatus = 26;  // logical index of the parameter status text
constexpr int kUnitRing1 = 61, kUnitRing5 = 65;
constexpr int kTypeRegister1 = 0x0022, kTypeRegister5 = 0x0026;
constexpr const char* kFileTypes = "*.kt9m";

struct Menu_caption {
  int id;
  const char* text[2];
};
constexpr Menu_caption kCaptions[] = {
    {MENU_SAVE_SETTINGS, {"Save settings...", "儲存設定..."}},
    {MENU_LOAD_SETTINGS, {"Load settings...", "載入設定..."}},
    {MENU_COMPARE, {"Compare with instrument...", "與儀器比對..."}},
};

constexpr Lang_text kSaveTitle{{"Save settings", "儲存設定"}};
constexpr Lang_text kLoadTitle{{"Load settings", "載入設定"}};
constexpr Lang_text kNothingToSave{
    {"Nothing to save: the pages do not hold an instrument's settings (panel defaults, or a read all that did not "
     "complete).\nRead all (F4) or load a settings file first.",
     "沒有可儲存的設定：頁面上不是儀器的設定值（預設值，或讀取參數未完成）。\n請先讀取參數 (F4) 或載入設定檔。"}};
constexpr Lang_text kHeldUnknown{
    {"Not saved: what the instrument holds is not known since a write did not complete (a write all that stopped "
     "part-way).\nRead all (F4) first, then save.",
     "未儲存：有寫入未完成（寫入全部中途停止），目前不知道儀器的設定值。\n請先讀取參數 (F4) 再儲存。"}};
constexpr Lang_text kNotHeld{{"Not saved: a page value does not fit its register", "未儲存：頁面上的值超出暫存器範圍"}};
constexpr Lang_text kSaveFailed{{"Not saved", "儲存失敗"}};
constexpr Lang_text kSaveRemedy{
    {"Any file of that name is unchanged. Free some disk space, or choose another folder you may write to.",
     "原有同名檔案未被改變。請釋放磁碟空間，或選擇可寫入的其他資料夾。"}};
constexpr Lang_text kSaved{{"Settings saved to", "設定已儲存至"}};
constexpr Lang_text kNotLoaded{{"Not loaded", "未載入"}};
constexpr Lang_text kPagesUnchanged{{"The pages are unchanged.", "頁面未被改變。"}};
constexpr Lang_text kBusy{{"A read or write of the instrument is still waiting to run; try again when it is done.",
                           "尚有讀寫儀器的動作等待執行，請完成後再試。"}};
constexpr Lang_text kLoaded{{"Loaded %s: nothing written yet; Write all (F5) sends it",
                             "已載入 %s：尚未寫入，按寫入參數 (F5) 送出"}};
constexpr Lang_text kOtherFirmware{{"The file was saved from firmware V%02X; the instrument runs V%02X.",
                                    "此檔案儲存自韌體 V%02X；儀器為 V%02X。"}};
constexpr Lang_text kLacking{{"Settings firmware V%02X lacks:", "韌體 V%02X 沒有的設定："}};
constexpr Lang_text kNoneLacking{{"Every setting of the file exists in both versions.", "檔案中的每個設定兩個版本都有。"}};

// Where the values of the pages came from when the page source is a file.
Param_file gvLoaded_File;
std::string gvLoaded_Name;

void Show_status(const std::string& text, int colour) {
  Set_Ctrl_Attribute(kParasStatus, ATTR_TEXT_COLOR, colour);
  Set_String(kParasStatus, text.c_str());
}

std::string Named(int address) {
  char name[PARA_NAME_SIZE] = "";
  address_search_Paras_name(address, name);
  char text[64];
  std::snprintf(text, sizeof text, "0x%04X (%s)", address, name);
  return text;
}

// What the control can show: a ring's positions or item values, a switch's 0 and 1, a numeric's
// limits. The pages would otherwise show something else than the file says.
bool Control_takes(int i, const int values[WRITE_ALL_ENTRIES], std::string* why) {
  const Write_all_setting s = Write_all_setting_at(i);
  const int v = values[i];
  int pair[2] = {0, 0};
  if (search_Handle_Ctrl(s.index, pair) < 0) return true;
  const int kind = Get_Ctrl_Attribute(s.index, ATTR_CTRL_KIND);
  if (kind == CTRL_RING) {
    int count = 0;
    GetNumListItems(pair[0], pair[1], &count);
    if (s.kind == PARA_POSITION) {
      if (v >= 0 && v < count) return true;
      *why = "value " + std::to_string(v) + " of " + Named(s.address) + " is not one of its " + std::to_string(count) +
             " choices (0 to " + std::to_string(count - 1) + ")";
      return false;
    }
    for (int k = 0; k < count; k++) {
      int item = 0;
      if (GetValueFromIndex(pair[0], pair[1], k, &item) >= 0 && item == v) return true;
    }
    *why = "value " + std::to_string(v) + " of " + Named(s.address) + " is not one of its choices";
    return false;
  }
  if (kind == CTRL_LED || kind == CTRL_TOGGLE || kind == CTRL_BINARY_SWITCH) {
    if (v == 0 || v == 1) return true;
    *why = "value " + std::to_string(v) + " of " + Named(s.address) + " must be 0 or 1";
    return false;
  }
  if (kind != CTRL_NUMERIC) return true;
  double low = 0, high = 0;
  GetCtrlAttribute(pair[0], pair[1], ATTR_MIN_VALUE, &low);
  GetCtrlAttribute(pair[0], pair[1], ATTR_MAX_VALUE, &high);
  double shown = v;
  if (s.kind == PARA_SCALED) shown = Reg_to_shown(v, values[Write_all_position(0x002C + s.dpChannel - 1)]);
  if (shown >= low && shown <= high) return true;
  char text[160];
  std::snprintf(text, sizeof text, "value %d of %s is out of range (the page takes %g to %g)", v,
                Named(s.address).c_str(), low, high);
  *why = text;
  return false;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A number at the start of a text and what follows it: "50.0 °C" is 50 and "°C".
bool Number_and_rest(const std::string& text, double* number, std::string* rest) {
  if (text.empty()) return false;
  char* end = nullptr;
  *number = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  *rest = Trimmed(end);
  return true;
}

// The shown column as a person left it agrees with the register: the same text, or the same
// number with the same unit written another way ("50" for "50.0"). An empty one says nothing.
bool Shown_agrees(const std::string& written, const std::string& expected) {
  const std::string w = Trimmed(written), e = Trimmed(expected);
  if (w.empty() || w == e) return true;
  double a = 0, b = 0;
  std::string restA, restB;
  if (!Number_and_rest(w, &a, &restA) || !Number_and_rest(e, &b, &restB)) return false;
  return restA == restB && std::fabs(a - b) <= 1e-9 * std::fmax(1.0, std::fabs(b));
}

// A hand-edited file whose two value columns say different things is not loaded: which one the
// editor meant cannot be told, and the register alone would silently win.
bool Shown_column_agrees(const Param_file& file, std::string* why) {
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    const std::string expected = Para_shown_text(i, file.values);
    if (Shown_agrees(file.shown[i], expected)) continue;
    *why = "line " + std::to_string(file.lines[i]) + ": shown value \"" + Trimmed(file.shown[i]) + "\" of " +
           Named(Write_all_setting_at(i).address) + " does not match its register value " +
           std::to_string(file.values[i]) + ", which shows as \"" + expected +
           "\"; correct one of the two columns";
    return false;
  }
  return true;
}

// Fills the pages as read all does: decimal points first, so every scaled value is shown with
// its own channel's precision, then the controls that depend on input types and the count.
void Fill_pages(const int values[WRITE_ALL_ENTRIES]) {
  int dp[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    const Write_all_setting s = Write_all_setting_at(i);
    if (s.isDp) dp[s.dpChannel - 1] = values[i];
  }
  change_all_CH_DP_Precision(dp);
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    const Write_all_setting s = Write_all_setting_at(i);
    const int v = values[i];
    switch (s.kind) {
      case PARA_POSITION: Set_Ring_Index(s.index, v); break;
      case PARA_WHOLE: Set_float_Value(s.index, static_cast<float>(v)); break;
      case PARA_SCALED: Set_float_Value(s.index, Reg_to_shown(v, dp[s.dpChannel - 1])); break;
      default:
        Set_int_Value(s.index, v);
        // The PV display of the channel carries its unit, as after a read all.
        if (s.index >= kUnitRing1 && s.index <= kUnitRing5) Set_Ctrl_Attribute_TEXT(s.index - kUnitRing1 + 1, ATTR_LABEL_TEXT, Unit_label(v));
        break;
    }
  }
  // The link in use stays as it is: the device ID and line codes are shown, not applied.
  for (int a = kTypeRegister1; a <= kTypeRegister5; a++) Paras_single_W_change_Attribute(a, values[Write_all_position(a)]);
  CH_NO_PV_dimmed(values[Write_all_position(0x001C)]);
  Para_tooltips_refresh();
}

void Warn_other_firmware(const Param_file& file) {
  if (gvFW == 0 || file.firmware == gvFW) return;
  const int older = file.firmware < gvFW ? file.firmware : gvFW;
  char text[160];
  std::snprintf(text, sizeof text, kOtherFirmware.in(gvLang), file.firmware, gvFW);
  std::string message = text;
  std::string lacking;
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    const int address = Write_all_setting_at(i).address;
    if (Read_all_min_firmware(address) > older) lacking += "\n  " + Named(address);
  }
  if (lacking.empty()) {
    message += std::string("\n") + kNoneLacking.in(gvLang);
  } else {
    std::snprintf(text, sizeof text, kLacking.in(gvLang), older);
    message += std::string("\n") + text + lacking;
  }
  MessagePopup(kLoadTitle.in(gvLang), message.c_str());
}

}  // namespace

std::string Param_file_loaded_name(void) { return gvLoaded_Name; }

std::string Param_file_base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void File_menu_Trans(int lang) {
  if (lang != 0 && lang != 1) return;
  for (const Menu_caption& c : kCaptions) SetMenuBarAttribute(gvMenu, c.id, ATTR_ITEM_NAME, c.text[lang]);
}

int Param_file_pick(const char* title, Param_file* file, std::string* path) {
  char picked[MAX_PATHNAME_LEN];
  const int answer = FileSelectPopup(".", "", kFileTypes, title, VAL_LOAD_BUTTON, 0, 0, 1, 0, picked);
  if (answer < 0) {
    MessagePopup(title, (std::string(kNotLoaded.in(gvLang)) + ": " + GetUILastErrorText()).c_str());
    return 0;
  }
  if (answer == VAL_NO_FILE_SELECTED) return 0;
  std::string text, reason;
  Param_file parsed;
  bool ok = ReadInputFile(picked, &text, PARAM_FILE_MAX_BYTES, &reason) && Param_file_parse(text, &parsed, &reason);
  for (int i = 0; ok && i < WRITE_ALL_ENTRIES; i++) {
    std::string why;
    if (Control_takes(i, parsed.values, &why)) continue;
    reason = "line " + std::to_string(parsed.lines[i]) + ": " + why;
    ok = false;
  }
  if (ok) ok = Shown_column_agrees(parsed, &reason);
  if (!ok) {
    MessagePopup(title, (std::string(kNotLoaded.in(gvLang)) + ": " + picked + "\n" + reason + "\n" +
                         kPagesUnchanged.in(gvLang)).c_str());
    return 0;
  }
  *file = parsed;
  *path = picked;
  return 1;
}

int Param_file_from_pages(Param_file* out, std::string* why) {
  // Panel defaults saved as a site's settings would later be loaded and written as if they were.
  if (!Paras_stand_behind()) {
    *why = kNothingToSave.in(gvLang);
    return 0;
  }
  Param_file file;
  Write_all_collect(file.values);
  // A file whose origin is the instrument holds what the instrument holds, not a page value it
  // refused or one a stopped write all may not have delivered.
  if (Paras_source() == PARAS_FROM_INSTRUMENT && Paras_baseline_get(file.values) != BASELINE_INSTRUMENT) {
    *why = kHeldUnknown.in(gvLang);
    return 0;
  }
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    const int address = Write_all_setting_at(i).address;
    if (Para_register_holds(address, file.values[i])) continue;
    *why = std::string(kNotHeld.in(gvLang)) + ": " + Named(address) + " = " + std::to_string(file.values[i]);
    return 0;
  }
  char line[256];
  Mobus_line_text(gvCOM, line, sizeof line);
  if (Paras_source() == PARAS_FROM_FILE) {
    file.hardware = gvLoaded_File.hardware;
    file.firmware = gvLoaded_File.firmware;
    file.origin = gvLoaded_File.origin;
  } else {
    file.hardware = gvHW;
    file.firmware = gvFW;
    file.origin = "instrument " + std::string(line) + ", ID " + std::to_string(gvID);
  }
  file.saved = LocalTimeText("%Y-%m-%dT%H:%M:%S");
  *out = file;
  return 1;
}

void Save_settings_F(int, int, void*, int) {
  Param_file file;
  std::string why;
  if (!Param_file_from_pages(&file, &why)) {
    MessagePopup(kSaveTitle.in(gvLang), why.c_str());
    return;
  }

  char path[MAX_PATHNAME_LEN];
  const int answer = FileSelectPopup(".", "KT9M_settings.kt9m", kFileTypes, kSaveTitle.in(gvLang), VAL_SAVE_BUTTON, 0,
                                     0, 1, 1, path);
  if (answer < 0) {
    MessagePopup(kSaveTitle.in(gvLang), (std::string(kSaveFailed.in(gvLang)) + ": " + GetUILastErrorText()).c_str());
    return;
  }
  if (answer == VAL_NO_FILE_SELECTED) return;
  std::string reason;
  if (!Param_file_write(path, Param_file_text(file), &reason)) {
    MessagePopup(kSaveTitle.in(gvLang), (std::string(kSaveFailed.in(gvLang)) + ": " + reason + "\n" +
                                         kSaveRemedy.in(gvLang)).c_str());
    return;
  }
  Show_status(std::string(kSaved.in(gvLang)) + " " + path, UI_GREEN);
}

void Load_settings_F(int, int, void*, int) {
  // A staged read all would overwrite the loaded values a moment later.
  if (gvT_paras_Act != 0) {
    MessagePopup(kLoadTitle.in(gvLang), kBusy.in(gvLang));
    return;
  }
  Param_file file;
  std::string path;
  if (!Param_file_pick(kLoadTitle.in(gvLang), &file, &path)) return;
  Read_all_unread_clear();  // before the pages take the file's input types and their dimming
  Fill_pages(file.values);
  Para_refusal_marks_clear();
  gvLoaded_File = file;
  gvLoaded_Name = Param_file_base_name(path);
  if (file.origin.rfind("file ", 0) != 0) gvLoaded_File.origin = "file " + Param_file_base_name(path);
  Set_Paras_source(PARAS_FROM_FILE);
  // What the instrument holds stays the reference when it is known: the confirmation of write
  // all then lists what the file changes on it.
  int held[WRITE_ALL_ENTRIES];
  if (Paras_baseline_get(held) != BASELINE_INSTRUMENT) Paras_baseline_set(file.values, BASELINE_FILE);
  char text[MAX_PATHNAME_LEN + 96];
  std::snprintf(text, sizeof text, kLoaded.in(gvLang), Param_file_base_name(path).c_str());
  Show_status(text, UI_GREEN);
  Warn_other_firmware(file);
}
