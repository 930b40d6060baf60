// The calibration page's Tr section: reading Tr and its offset, manual and automatic offset setting.
#include "temperature_offset.h"
#include "role_gate.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "cali_ids.h"
#include "cali_page.h"
#include "cali_readings.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "link_status.h"
#include "modbus.h"
#include "output_file.h"
#include "ui.h"

int gvTr_offset_in_T = 0;

namespace {

constexpr float kDelay = 0.1f;
constexpr int kReadHolding = 3, kWriteSingle = 6;

// Tr registers: raw value, temperature in tenths (unsigned), offset in tenths (signed).
constexpr int kTrRaw = 0x180A, kTrTemperature = 0x180B, kTrOffset = 0x180C;

// Which controls each mode shows: automatic shows the ambient input and its toggle, manual the
// offset input and its toggle, in the same places.
struct Mode_ctrl {
  int control;
  int shownInAuto;
};
constexpr Mode_ctrl kModeCtrls[] = {
    {CALI_TR_AMBIENT, 1},
    {CALI_TR_AUTO_TOGGLE, 1},
    {CALI_TR_OFFSET_INPUT, 0},
    {CALI_TR_READ_TOGGLE, 0},
};

struct Tr_polling {
  int toggle;
  int timer;
};
constexpr Tr_polling kTrPolling[] = {{CALI_TR_AUTO_TOGGLE, CALI_TR_AUTO_TIMER}, {CALI_TR_READ_TOGGLE, CALI_TR_READ_TIMER}};

bool Transaction(int functionCode, int address, int countOrValue, int32_t* values) {
  // Any result of 0 or more is an answer this section can use.
  return Mobus_RW_datas_COM(gvCOM, gvID, functionCode, address, countOrValue, kDelay, values) >= 0;
}

// Tenths of a degree the offset register holds; anything else would arrive cut to 16 bits.
bool Offset_fits(float tenths) { return tenths >= -32768.0f && tenths <= 32767.0f; }

// Writes an offset in degrees to the Tr offset register as the nearest number of tenths. A
// value the register cannot hold is not sent and counts as a failed write.
bool Write_offset(float degrees) {
  const float tenths = degrees * 10.0f;
  if (!Offset_fits(std::round(tenths))) return false;
  return Transaction(kWriteSingle, kTrOffset, static_cast<int>(std::lround(tenths)), nullptr);
}

float Typed_offset(void) {
  float degrees = 0.0f;
  GetCtrlVal(gvCali, CALI_TR_OFFSET_INPUT, &degrees);
  return degrees;
}

void Tr_status(const char* text, int colour) { Show_Cali_text(CALI_TR_STATUS, text, colour); }

int Tr_toggle(int toggle, int timer) {
  const int on = Cali_toggle_on(toggle);
  if (on)
    Stop_Cali_polling(CALI_ADC_TIMER, CALI_ADC_TOGGLE, CALI_STATUS);
  else
    Tr_status("---", UI_BLACK);
  SetCtrlAttribute(gvCali, timer, ATTR_ENABLED, on != 0);
  return 0;
}

}  // namespace

int Tr_Auto_click_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (!Role_permits(NEED_CALIBRATION, 0, 0, event)) return 0;
  int automatic = 0;
  GetCtrlVal(gvCali, CALI_TR_AUTO_SWITCH, &automatic);
  for (const Mode_ctrl& m : kModeCtrls)
    SetCtrlAttribute(gvCali, m.control, ATTR_VISIBLE, (automatic != 0) == (m.shownInAuto != 0));
  // A timer of the mode just left must not go on polling behind a hidden toggle.
  for (const Tr_polling& p : kTrPolling) {
    SetCtrlVal(gvCali, p.toggle, 0);
    SetCtrlAttribute(gvCali, p.timer, ATTR_ENABLED, 0);
  }
  return 0;
}

int Auto_adj_Tr_btn_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (!Role_permits(NEED_CALIBRATION, 0, 0, event)) return 0;
  return Tr_toggle(CALI_TR_AUTO_TOGGLE, CALI_TR_AUTO_TIMER);
}

int R_Tr_btn_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (!Role_permits(NEED_CALIBRATION, 0, 0, event)) return 0;
  return Tr_toggle(CALI_TR_READ_TOGGLE, CALI_TR_READ_TIMER);
}

int Temper_around_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (!Role_permits(NEED_CALIBRATION, 0, 0, event)) return 0;
  float ambient = 0.0f;
  GetCtrlVal(gvCali, CALI_TR_AMBIENT, &ambient);
  FILE* f = OpenOutputFile(TEMPER_AROUND_FILE);
  if (f == nullptr) return 0;
  std::fprintf(f, "%02.1f\n", static_cast<double>(ambient));
  std::fclose(f);
  return 0;
}

int TRoffset_F(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  if (!Role_permits(NEED_CALIBRATION, 0, 0, event)) return 0;
  Show_Cali_text(CALI_STATUS, "Writing", UI_BLUE);
  // While the Tr read timer runs its ticks own the line: the typed offset waits for the next one.
  if (Cali_timer_enabled(CALI_TR_READ_TIMER)) {
    gvTr_offset_in_T = 1;
    return 0;
  }
  Link_reopen_if_gone();
  if (Write_offset(Typed_offset()))
    Show_Cali_text(CALI_STATUS, "OK", UI_GREEN);
  else
    Show_Cali_text(CALI_STATUS, "NG", UI_RED);
  return 0;
}

int R_Tr_T_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK) return 0;
  if (!Role_permits(NEED_CALIBRATION, panel, control, event)) return 0;
  Link_reopen_if_gone();
  int32_t tr[3] = {};
  if (!Transaction(kReadHolding, kTrRaw, 3, tr)) {
    Tr_status("NG", UI_RED);
    return 0;
  }
  SetCtrlVal(gvCali, CALI_TR_RAW, static_cast<int>(tr[0]));
  SetCtrlVal(gvCali, CALI_TR_TEMP, static_cast<double>(tr[1] & 0xFFFF) / 10.0);
  SetCtrlVal(gvCali, CALI_TR_OFFSET, static_cast<double>(static_cast<int16_t>(tr[2] & 0xFFFF)) / 10.0);
  Cali_note_tr(static_cast<int>(tr[0]), static_cast<double>(tr[1] & 0xFFFF) / 10.0,
               static_cast<double>(static_cast<int16_t>(tr[2] & 0xFFFF)) / 10.0);
  if (gvTr_offset_in_T) {
    // A failed write stays pending: the next tick tries again with the value then typed.
    if (!Write_offset(Typed_offset())) {
      Tr_status("NG", UI_RED);
      return 0;
    }
    gvTr_offset_in_T = 0;
    // The "Writing" the typed offset put up is settled here, where the write happened.
    Show_Cali_text(CALI_STATUS, "OK", UI_GREEN);
  }
  Tr_status("OK", UI_GREEN);
  return 0;
}

int Auto_Tr_T_F(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK) return 0;
  if (!Role_permits(NEED_CALIBRATION, panel, control, event)) return 0;
  Link_reopen_if_gone();
  // Single precision throughout, every intermediate stored as a float: the instrument's own
  // arithmetic, so the offset written is the one it expects (26.3 - 24.0 gives -23 tenths).
  int32_t reg = 0;
  if (!Transaction(kReadHolding, kTrTemperature, 1, &reg)) {
    Tr_status("NG", UI_RED);
    return 0;
  }
  const float t = static_cast<float>(reg & 0xFFFF) / 10.0f;
  SetCtrlVal(gvCali, CALI_TR_TEMP, static_cast<double>(t));
  if (!Transaction(kReadHolding, kTrOffset, 1, &reg)) {
    Tr_status("NG", UI_RED);
    return 0;
  }
  const float o = static_cast<float>(static_cast<int16_t>(reg & 0xFFFF)) / 10.0f;
  SetCtrlVal(gvCali, CALI_TR_OFFSET, static_cast<double>(o));
  float a = 0.0f;
  GetCtrlVal(gvCali, CALI_TR_AMBIENT, &a);

  const float difference = t - a;
  if (difference != 0.0f) {
    const float uncorrected = t - o;
    const float offset = a - uncorrected;
    if (!Write_offset(offset)) {
      Tr_status("NG", UI_RED);
      return 0;
    }
  }
  Tr_status("OK", UI_GREEN);
  return 0;
}
