// The parameter timer's tick: identify the instrument, carry out the staged action, restart polling.
#include <cstdio>
#include <string>

#include "cali_ids.h"
#include "ctrl_access.h"
#include "decimal_point.h"
#include "fail_reason.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "identification.h"
#include "link_file.h"
#include "link_status.h"
#include "long_operation.h"
#include "modbus.h"
#include "para_tooltips.h"
#include "param_diff.h"
#include "param_table.h"
#include "param_staging.h"
#include "param_values.h"
#include "paras_source.h"
#include "read_all.h"
#include "register_map.h"
#include "rs232.h"
#include "ui.h"
#include "write_all.h"

namespace {

// Logical indices of the main panel.
constexpr int kMonitorToggle = 19, kMonitorTimer = 20, kParasTimer = 25;
constexpr int kParasStatusLine = 26;  // the parameter status text
constexpr int kInitializeRegister = 0x1F04;
constexpr float kWriteDelay = 0.1f;

struct Outcome {
  int text;
  int colour;
};

// The instrument may answer a new device ID or link setting under the new one, and after the
// initialize command it restarts without answering: the write counts as done either way.
bool Answer_not_expected(int address) {
  return (address >= 0x001E && address <= 0x0020) || address == kInitializeRegister;
}

void Report_not_sent(void) {
  std::string reason = GetComErrorText(gvCOM);
  if (reason.empty()) reason = "the request could not be sent";
  const std::string message = std::string(Paras_status_text(PARAS_TXT_WRITE_ERROR)) + "\n" + reason +
                              "\nNothing was sent to the instrument. Use Setting > Com Port to open the port again.";
  MessagePopup("KT9M", message.c_str());
}

// What follows the documented text of a single write's result: the setting, and for a failure
// the reason and what the control shows now.
std::string gvSingle_Detail;

Outcome Refused(int address) {
  const std::string what = Staged_setting_text();
  gvSingle_Detail = what;
  const char* reason = Fail_reason_text();
  if (reason[0] != '\0') gvSingle_Detail += (gvSingle_Detail.empty() ? "" : (gvLang == 1 ? "：" : ": ")) + std::string(reason);
  const int index = Staged_setting_index();
  if (index > 0) {
    const std::string caption = what.substr(0, what.find(" = "));
    std::string shown;
    Para_write_refused(index, address, &shown);
    char note[256];
    if (!shown.empty()) {
      std::snprintf(note, sizeof note, gvLang == 1 ? "；%s 已恢復為儀器的 %s" : "; %s back to the instrument's %s",
                    caption.c_str(), shown.c_str());
    } else {
      std::snprintf(note, sizeof note,
                    gvLang == 1 ? "；%s 以紅框標示：儀器目前的值未知" : "; %s framed red: the instrument's value is not known",
                    caption.c_str());
    }
    gvSingle_Detail += note;
  }
  return {PARAS_TXT_WRITE_ERROR, UI_RED};
}

Outcome Single_write(void) {
  const int address = gvS_Para_addr, value = gvS_Para_data;
  gvSingle_Detail.clear();
  // A value its register cannot hold would arrive as another number: it is never sent.
  if (!Para_register_holds(address, value)) {
    Fail_reason_out_of_range(address, value);
    return Refused(address);
  }
  int result = Mobus_RW_datas_COM(gvCOM, gvID, 6, address, value, kWriteDelay, nullptr);
  // "Whatever the answer" needs a request that reached the line: one that never left (port
  // closed, flush or write failed) changed nothing on the instrument, and the user learns why.
  if (!Mobus_request_sent()) {
    Report_not_sent();
    Fail_reason_from_link();
    return Refused(address);
  }
  if (Answer_not_expected(address)) result = 1;
  if (result < 1) {
    Fail_reason_from_link();
    return Refused(address);
  }
  Para_write_taken(Staged_setting_index());
  gvSingle_Detail = Staged_setting_text();
  Paras_single_W_change_Attribute(address, value);
  Paras_baseline_note(address, value);
  if (address != kInitializeRegister && Answer_not_expected(address)) Link_file_follow();
  return {address == kInitializeRegister ? PARAS_TXT_INITIALIZE_OK : PARAS_TXT_WRITE_OK, UI_GREEN};
}

std::string Register_name(int address) {
  char name[PARA_NAME_SIZE] = "";
  address_search_Paras_name(address, name);
  std::string text = name;
  // The report names keep one Big5 mark for the report files; on screen it is the character.
  if (const size_t at = text.find("\xA1\x42"); at != std::string::npos) text.replace(at, 2, "\xE3\x80\x81");
  return text;
}

// The link's reason, then which registers were not read and how the pages show it.
void Reason_with_failed_block(void) {
  int start = 0, count = 0;
  Read_all_failed_block(&start, &count);
  if (count <= 0) return;
  const int last = start + count - 1;
  char registers[2][300];
  if (count == 1) {
    std::snprintf(registers[0], sizeof registers[0], "register 0x%04X (%s)", start, Register_name(start).c_str());
    std::snprintf(registers[1], sizeof registers[1], "暫存器 0x%04X（%s）", start, Register_name(start).c_str());
  } else {
    std::snprintf(registers[0], sizeof registers[0], "registers 0x%04X to 0x%04X (%s to %s)", start, last,
                  Register_name(start).c_str(), Register_name(last).c_str());
    std::snprintf(registers[1], sizeof registers[1], "暫存器 0x%04X 至 0x%04X（%s 至 %s）", start, last,
                  Register_name(start).c_str(), Register_name(last).c_str());
  }
  std::string text[2] = {Fail_reason_in(0), Fail_reason_in(1)};
  text[0] += std::string("; ") + registers[0] + " and the ones after them not read: their fields are dimmed until a read fills them";
  text[1] += std::string("；") + registers[1] + "及其後的暫存器未讀取：這些欄位以灰色顯示，直到讀取成功";
  Fail_reason_set(text[0].c_str(), text[1].c_str());
}

// Only a complete read leaves the pages as the instrument holds them; after a failed one they mix
// its values with whatever they showed before.
Outcome Read_all(void) {
  const bool ok = Read_all_Paras() >= 1;
  if (!ok) {
    Fail_reason_from_link();
    Reason_with_failed_block();
  }
  if (ok) Para_refusal_marks_clear();
  Set_Paras_source(ok ? PARAS_FROM_INSTRUMENT : PARAS_FROM_NOWHERE);
  return ok ? Outcome{PARAS_TXT_READ_ALL_OK, UI_GREEN} : Outcome{PARAS_TXT_READ_ALL_ERROR, UI_RED};
}

Outcome Write_all(void) {
  // Staging already refused it; this holds should anything have changed the pages meanwhile.
  if (!Paras_stand_behind()) return {PARAS_TXT_READ_ALL_FIRST, UI_RED};
  if (Write_all_Paras() < 1) {
    // Some registers took their new values, the rest did not: what the instrument holds is open.
    Paras_baseline_clear();
    return {PARAS_TXT_WRITE_ALL_ERROR, UI_RED};
  }
  Paras_loaded_written();
  int sent[WRITE_ALL_ENTRIES];
  Write_all_collect(sent);
  Paras_baseline_set(sent, BASELINE_INSTRUMENT);
  return {PARAS_TXT_WRITE_ALL_OK, UI_GREEN};
}

Outcome Run_staged(int action) {
  switch (action) {
    case PARAS_READ_ALL:
      return Read_all();
    case PARAS_WRITE_ALL:
      return Write_all();
    case PARAS_SINGLE_WRITE:
      return Single_write();
    default:
      return {PARAS_TXT_IDLE, UI_BLACK};
  }
}

Paras_done_hook gvParas_done = nullptr;

}  // namespace

void Paras_done_hook_set(Paras_done_hook hook) { gvParas_done = hook; }

int T_RW_Paras_F(int, int, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK) return 0;
  // The staged action runs even after a failed or foreign identification: the user asked for
  // it, and its own result tells whether the instrument took it.
  const bool isLong = gvT_paras_Act == PARAS_READ_ALL || gvT_paras_Act == PARAS_WRITE_ALL;
  if (isLong) Long_operation_begin();
  Link_reopen_if_gone();
  Read_KT9M_HW_FW();
  const bool single = gvT_paras_Act == PARAS_SINGLE_WRITE;
  Outcome outcome = Run_staged(gvT_paras_Act);
  std::string added;
  if (isLong && gvParas_done != nullptr) {
    const int ok = outcome.text == PARAS_TXT_READ_ALL_OK || outcome.text == PARAS_TXT_WRITE_ALL_OK;
    gvParas_done(gvT_paras_Act, ok, &added, &outcome.colour);
  }
  if (isLong) Long_operation_end();
  Link_show();
  // A failure says why after its documented text; a write all that moved the link says where
  // the instrument answers now.
  if (single && outcome.text != PARAS_TXT_INITIALIZE_OK) {
    Show_Paras_status_reason(outcome.text, outcome.colour, gvSingle_Detail.c_str());
  } else if (outcome.colour == UI_RED && outcome.text != PARAS_TXT_READ_ALL_FIRST && outcome.text != PARAS_TXT_WRITE_ALL_OK) {
    Show_Paras_status_reason(outcome.text, UI_RED, Fail_reason_text());
  } else if (outcome.text == PARAS_TXT_WRITE_ALL_OK) {
    // The documented text first, then what verification found, then where the link moved.
    const std::string text = Paras_status_text(outcome.text) + added;
    char shown[1400];
    Text_with_reason(text.c_str(), Write_all_note(), shown, sizeof shown);
    Set_Ctrl_Attribute(kParasStatusLine, ATTR_TEXT_COLOR, outcome.colour);
    Set_String(kParasStatusLine, shown);
  } else if (!added.empty()) {
    Set_Ctrl_Attribute(kParasStatusLine, ATTR_TEXT_COLOR, outcome.colour);
    Set_String(kParasStatusLine, (Paras_status_text(outcome.text) + added).c_str());
  } else {
    Show_Paras_status(outcome.text, outcome.colour);
  }
  Para_tooltips_refresh();  // units, decimal points and dimming may have changed

  // After a reset the pages still show the settings the instrument had before: they are read
  // again on the next tick, with "Initialize OK" showing until that read reports.
  if (outcome.text == PARAS_TXT_INITIALIZE_OK) {
    Set_Paras_source(PARAS_FROM_NOWHERE);
    Paras_baseline_clear();
    gvT_paras_Act = PARAS_READ_ALL;
    return 0;
  }
  Set_Ctrl_Attribute(kParasTimer, ATTR_ENABLED, 0);
  gvT_paras_Act = PARAS_IDLE;
  if (Get_int_Value(kMonitorToggle)) Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, 1);
  int adcToggle = 0;
  GetCtrlVal(gvCali, CALI_ADC_TOGGLE, &adcToggle);
  if (adcToggle) SetCtrlAttribute(gvCali, CALI_ADC_TIMER, ATTR_ENABLED, 1);
  return 0;
}
