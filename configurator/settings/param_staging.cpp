// The staging callbacks of the main panel: none talks to the instrument; the parameter timer's tick does.
#include "param_staging.h"
#include "role_gate.h"

#include <string>

#include "cali_ids.h"
#include "ctrl_access.h"
#include "fail_reason.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "install_settings.h"
#include "paras_source.h"
#include "ui.h"
#include "write_confirm.h"

namespace {

// Logical indices of the main panel.
constexpr int kMonitorTimer = 20, kParasTimer = 25, kParasStatus = 26;
constexpr int kInitializeRegister = 0x1F04;

struct Status_text {
  int id;
  const char* english;
  const char* chinese;
};

constexpr Status_text kTexts[] = {
    {PARAS_TXT_READING, "Reading", "讀取中"},
    {PARAS_TXT_WRITING, "Writing", "寫入中"},
    {PARAS_TXT_WRITING_RSP, "Writing", "Writing"},
    {PARAS_TXT_INITIALIZE, "Initialize", "Initialize"},
    {PARAS_TXT_READ_ALL_OK, "Read all OK", "讀取全部正確"},
    {PARAS_TXT_READ_ALL_ERROR, "Read all Error", "讀取全部錯誤"},
    {PARAS_TXT_WRITE_ALL_OK, "Write all OK", "寫入全部正確"},
    {PARAS_TXT_WRITE_ALL_ERROR, "Write all Error", "寫入全部錯誤"},
    {PARAS_TXT_WRITE_OK, "Write OK", "寫入正確"},
    {PARAS_TXT_WRITE_ERROR, "Write Error", "寫入錯誤"},
    {PARAS_TXT_INITIALIZE_OK, "Initialize OK", "初始參數正確"},
    {PARAS_TXT_IDLE, "---", "---"},
    {PARAS_TXT_NO_INIT_KEY, "No initialize key in " SETUP_INI_FILE, SETUP_INI_FILE " 沒有初始參數密鑰"},
    {PARAS_TXT_READ_ALL_FIRST, "Read all first", "請先讀取參數"},
    {PARAS_TXT_CONFIRM_INIT,
     "Initialize Paras: every setting of the instrument returns to its factory value.\n"
     "The values on the pages are read again afterwards. Continue?",
     "初始參數：儀器的所有設定將恢復為出廠值。\n之後將重新讀取全部參數。是否繼續？"},
};

int gvS_Para_index = 0;
std::string gvS_Para_what;

}  // namespace

void Stage_single_setting(int index, const char* what) {
  gvS_Para_index = index;
  gvS_Para_what = what;
}

int Staged_setting_index(void) { return gvS_Para_index; }

const char* Staged_setting_text(void) { return gvS_Para_what.c_str(); }

const char* Paras_status_text(int text) { return Paras_status_text_in(text, gvLang); }

const char* Paras_status_text_in(int text, int lang) {
  for (const Status_text& t : kTexts)
    if (t.id == text) return lang == 1 ? t.chinese : t.english;
  return " ";
}

void Show_Paras_status(int text, int colour) {
  Set_Ctrl_Attribute(kParasStatus, ATTR_TEXT_COLOR, colour);
  Set_String(kParasStatus, Paras_status_text(text));
}

void Show_Paras_status_reason(int text, int colour, const char* reason) {
  char shown[1100];
  Text_with_reason(Paras_status_text(text), reason, shown, sizeof shown);
  Set_Ctrl_Attribute(kParasStatus, ATTR_TEXT_COLOR, colour);
  Set_String(kParasStatus, shown);
}

void Stage_Paras_Action(int action, const char* text) {
  // No polling tick, of the monitor or of the calibration page, may run between a staging and
  // its action: both would talk to the instrument in the middle of it.
  if (Get_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED)) Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, 0);
  int adcTimer = 0;
  GetCtrlAttribute(gvCali, CALI_ADC_TIMER, ATTR_ENABLED, &adcTimer);
  if (adcTimer) SetCtrlAttribute(gvCali, CALI_ADC_TIMER, ATTR_ENABLED, 0);
  gvT_paras_Act = action;
  Set_Ctrl_Attribute(kParasTimer, ATTR_ENABLED, 1);
  Set_Ctrl_Attribute(kParasStatus, ATTR_TEXT_COLOR, UI_BLUE);
  Set_String(kParasStatus, text);
}

int R_PARA_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  Stage_Paras_Action(PARAS_READ_ALL, Paras_status_text(PARAS_TXT_READING));
  return 0;
}

int W_PARA_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  // Panel defaults or the remains of a failed read all would overwrite every setting of the
  // instrument with values nobody chose.
  if (!Paras_stand_behind()) {
    Show_Paras_status(PARAS_TXT_READ_ALL_FIRST, UI_RED);
    return 0;
  }
  // Every setting of the instrument is about to be replaced: the user sees where and what first.
  if (!Write_all_confirmed()) return 0;
  Stage_Paras_Action(PARAS_WRITE_ALL, Paras_status_text(PARAS_TXT_WRITING));
  return 0;
}

int initial_Paras_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (!Role_permits(NEED_INITIALIZE, 0, 0, event)) return 0;
  // The key belongs to the instrument's firmware, not to this program: it comes from the
  // installation settings, read afresh so a corrected file counts at once. Without it nothing
  // is sent, and the user is told why.
  int key = 0;
  if (!Setup_ini_read(SETUP_INI_FILE) || !Setup_instrument_key("initialize_key", &key)) {
    Show_Paras_status(PARAS_TXT_NO_INIT_KEY, UI_RED);
    return 0;
  }
  // The reset cannot be undone: it goes out only when the user says so.
  if (!ConfirmPopup("KT9M", Paras_status_text(PARAS_TXT_CONFIRM_INIT))) return 0;
  gvS_Para_addr = kInitializeRegister;
  gvS_Para_data = key;
  Stage_single_setting(0, "");
  Stage_Paras_Action(PARAS_SINGLE_WRITE, Paras_status_text(PARAS_TXT_INITIALIZE));
  return 0;
}
