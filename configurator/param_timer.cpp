// The parameter timer's tick: identify the instrument, carry out the staged action, restart polling.
#include "cali_ids.h"
#include "ctrl_access.h"
#include "decimal_point.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "identification.h"
#include "modbus.h"
#include "para_tooltips.h"
#include "param_staging.h"
#include "param_values.h"
#include "read_all.h"
#include "ui.h"
#include "write_all.h"

namespace {

// Logical indices of the main panel.
constexpr int kMonitorToggle = 19, kMonitorTimer = 20, kParasTimer = 25;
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

Outcome Single_write(void) {
  const int address = gvS_Para_addr, value = gvS_Para_data;
  // A value its register cannot hold would arrive as another number: it is never sent.
  if (!Para_register_holds(address, value)) return {PARAS_TXT_WRITE_ERROR, UI_RED};
  int result = Mobus_RW_datas_COM(gvCOM, gvID, 6, address, value, kWriteDelay, nullptr);
  if (Answer_not_expected(address)) result = 1;
  if (result < 1) return {PARAS_TXT_WRITE_ERROR, UI_RED};
  Paras_single_W_change_Attribute(address, value);
  return {address == kInitializeRegister ? PARAS_TXT_INITIALIZE_OK : PARAS_TXT_WRITE_OK, UI_GREEN};
}

Outcome Run_staged(int action) {
  switch (action) {
    case PARAS_READ_ALL:
      return Read_all_Paras() >= 1 ? Outcome{PARAS_TXT_READ_ALL_OK, UI_GREEN}
                                   : Outcome{PARAS_TXT_READ_ALL_ERROR, UI_RED};
    case PARAS_WRITE_ALL:
      return Write_all_Paras() >= 1 ? Outcome{PARAS_TXT_WRITE_ALL_OK, UI_GREEN}
                                    : Outcome{PARAS_TXT_WRITE_ALL_ERROR, UI_RED};
    case PARAS_SINGLE_WRITE:
      return Single_write();
    default:
      return {PARAS_TXT_IDLE, UI_BLACK};
  }
}

}  // namespace

int T_RW_Paras_F(int, int, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK) return 0;
  // The staged action runs even after a failed or foreign identification: the user asked for
  // it, and its own result tells whether the instrument took it.
  Read_KT9M_HW_FW();
  const Outcome outcome = Run_staged(gvT_paras_Act);
  Show_Paras_status(outcome.text, outcome.colour);
  Para_tooltips_refresh();  // units, decimal points and dimming may have changed

  Set_Ctrl_Attribute(kParasTimer, ATTR_ENABLED, 0);
  gvT_paras_Act = PARAS_IDLE;
  if (Get_int_Value(kMonitorToggle)) Set_Ctrl_Attribute(kMonitorTimer, ATTR_ENABLED, 1);
  int adcToggle = 0;
  GetCtrlVal(gvCali, CALI_ADC_TOGGLE, &adcToggle);
  if (adcToggle) SetCtrlAttribute(gvCali, CALI_ADC_TIMER, ATTR_ENABLED, 1);
  return 0;
}
