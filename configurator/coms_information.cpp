// Reading the link settings file, opening the configurator's port and recording the outcome.
#include "coms_information.h"

#include <cstdio>
#include <string>

#include "globals.h"
#include "link_settings.h"
#include "rs232.h"

namespace {

// Every reply read of the configurator is bounded by this time-out.
constexpr double kComTimeout = 0.5;

// The state file's texts carry a full-width comma (Big5 A1 41) and full stop (Big5 A1 43).
#define BIG5_COMMA "\xA1\x41"
#define BIG5_STOP "\xA1\x43"

std::string gFailure;  // the reason of the last failed start, for the popup

void Write_state(FILE* state, const char* text) {
  if (state) std::fputs(text, state);
}

}  // namespace

int Get_COMs_information(void) {
  FILE* state = std::fopen(COMS_STATE_FILE, "w");  // a missing record must not stop the start
  COMs_info info{};
  int read = Read_COMs_file(COMS_DAT_FILE, &info);
  gFailure.clear();
  if (read == -1) {
    gFailure = "-1: Can`t find KT9M_COMs.dat";
    Write_state(state, gFailure.c_str());
    if (state) std::fclose(state);
    return -1;
  }
  gvCOM = info.com;
  gvID = info.id;
  if (info.has_hw) {
    gvHW = info.hw;
    gvFW = info.fw;
  }

  // A damaged file must not open the port with settings the instrument can never have: such a
  // file takes the same path as a port that cannot be opened, and the scanner is started.
  int status = -1;
  bool tried = false;
  if (read == 1 && Index_of_baud(info.baud) >= 0 &&
      Index_of_frame(info.parity, info.data_bits, info.stop_bits) >= 0) {
    char device[16];
    std::snprintf(device, sizeof device, "COM%d", gvCOM);
    tried = true;
    status = OpenComConfig(gvCOM, device, info.baud, info.parity, info.data_bits, info.stop_bits, 0, 0);
  }
  if (status < 0) {
    if (state) std::fprintf(state, "-2: Can`t open Product COM%d", gvCOM);
    gFailure = "-2: Can`t open Product COM" + std::to_string(gvCOM) + ": " +
               (tried ? GetComErrorText(gvCOM) : std::string("the link settings file is damaged"));
    if (state) std::fclose(state);
    return -2;
  }
  SetComTime(gvCOM, kComTimeout);
  if (state) {
    std::fprintf(state, "Product COM:%d" BIG5_COMMA "ID:%d\n", gvCOM, gvID);
    std::fputs("COMs Read & Open OK" BIG5_COMMA "No Error" BIG5_STOP, state);
    std::fclose(state);
  }
  return 1;
}

const char* Get_COMs_failure_text(void) { return gFailure.c_str(); }

int change_COM_Setting(int baudIndex, int frameIndex) {
  Frame_format frame{};
  long baud = Baud_of_index(baudIndex);
  CloseCom(gvCOM);
  // Indices come from the rings, which hold only the system's settings; anything else leaves the
  // port closed rather than opening it with settings that have no meaning.
  if (baud == 0 || !Frame_of_index(frameIndex, &frame)) return COM_BAD_SETTING;
  char device[16];
  std::snprintf(device, sizeof device, "COM%d", gvCOM);
  int status = OpenComConfig(gvCOM, device, baud, frame.parity, frame.data_bits, frame.stop_bits, 0, 0);
  if (status < 0) {
    CloseCom(gvCOM);
    return status;
  }
  SetComTime(gvCOM, kComTimeout);
  return 1;
}
