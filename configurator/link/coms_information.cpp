// Reading the link settings file, opening the configurator's port and recording the outcome.
#include "coms_information.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "globals.h"
#include "link_settings.h"
#include "link_status.h"
#include "output_file.h"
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

// Why the last start could not open its port, for the message the user sees.
std::string gvCOMs_error;

}  // namespace

int Get_COMs_information(void) {
  FILE* state = OpenOutputFile(COMS_STATE_FILE);  // a missing record must not stop the start
  COMs_info info{};
  int read = Read_COMs_file(COMS_DAT_FILE, &info);
  gvCOMs_error = info.reason;
  gFailure.clear();
  if (read == -1) {
    gFailure = "-1: Can`t find KT9M_COMs.dat";
    // A file that is simply absent says all in the documented text; anything else in its place
    // (a FIFO, a folder, no permission) gets its reason.
    const std::string absent = std::string(": ") + std::strerror(ENOENT);
    const bool plainlyAbsent = gvCOMs_error.size() >= absent.size() &&
                               gvCOMs_error.compare(gvCOMs_error.size() - absent.size(), absent.size(), absent) == 0;
    if (!gvCOMs_error.empty() && !plainlyAbsent) gFailure += ": " + gvCOMs_error;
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
  if (read == 1 && Index_of_baud(info.baud) < 0) {
    gvCOMs_error = std::string(COMS_DAT_FILE) + ": baud rate " + std::to_string(info.baud) +
                   " is not one of 9600, 19200, 38400, 57600, 115200";
  } else if (read == 1 && Index_of_frame(info.parity, info.data_bits, info.stop_bits) < 0) {
    gvCOMs_error = std::string(COMS_DAT_FILE) + ": parity, data and stop bits name none of 8N1, 8N2, 8O1, 8E1";
  } else if (read == 1) {
    char device[16];
    std::snprintf(device, sizeof device, "COM%d", gvCOM);
    Link_show_connecting(gvCOM);
    status = OpenComConfig(gvCOM, device, info.baud, info.parity, info.data_bits, info.stop_bits, 0, 0);
    if (status < 0) gvCOMs_error = GetComErrorText(gvCOM);
  }
  if (status < 0) {
    if (state) std::fprintf(state, "-2: Can`t open Product COM%d", gvCOM);
    gFailure = "-2: Can`t open Product COM" + std::to_string(gvCOM) + ": " +
               (gvCOMs_error.empty() ? std::string("the link settings file is damaged") : gvCOMs_error);
    if (state) std::fclose(state);
    return -2;
  }
  SetComTime(gvCOM, kComTimeout);
  gvCOMs_error.clear();
  if (state) {
    std::fprintf(state, "Product COM:%d" BIG5_COMMA "ID:%d\n", gvCOM, gvID);
    std::fputs("COMs Read & Open OK" BIG5_COMMA "No Error" BIG5_STOP, state);
    std::fclose(state);
  }
  return 1;
}

const char* Get_COMs_failure_text(void) { return gFailure.c_str(); }
const char* Get_COMs_error(void) { return gvCOMs_error.c_str(); }

int change_COM_Setting(int baudIndex, int frameIndex) {
  Frame_format frame{};
  long baud = Baud_of_index(baudIndex);
  CloseCom(gvCOM);
  // Indices come from the rings, which hold only the system's settings; anything else leaves the
  // port closed rather than opening it with settings that have no meaning.
  if (baud == 0 || !Frame_of_index(frameIndex, &frame)) {
    gvCOMs_error = "baud index " + std::to_string(baudIndex) + " or frame-format index " + std::to_string(frameIndex) +
                   " names no setting of the system";
    return COM_BAD_SETTING;
  }
  char device[16];
  std::snprintf(device, sizeof device, "COM%d", gvCOM);
  Link_show_connecting(gvCOM);
  int status = OpenComConfig(gvCOM, device, baud, frame.parity, frame.data_bits, frame.stop_bits, 0, 0);
  if (status < 0) {
    gvCOMs_error = GetComErrorText(gvCOM);  // before the close below replaces it
    CloseCom(gvCOM);
    return status;
  }
  SetComTime(gvCOM, kComTimeout);
  return 1;
}
