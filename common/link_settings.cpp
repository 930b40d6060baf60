// Reading and writing the link settings file that the scanner hands to the configurator.
#include "link_settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "input_file.h"
#include "util.h"

namespace {

constexpr long kBaudRates[BAUD_INDEX_COUNT] = {9600, 19200, 38400, 57600, 115200};

constexpr Frame_format kFrames[FRAME_INDEX_COUNT] = {
    {0, 8, 1},  // N81
    {0, 8, 2},  // N82
    {1, 8, 1},  // O81
    {2, 8, 1},  // E81
};

}  // namespace

long Baud_of_index(int baudIndex) {
  if (baudIndex < 0 || baudIndex >= BAUD_INDEX_COUNT) return 0;
  return kBaudRates[baudIndex];
}

int Index_of_baud(long baudRate) {
  for (int i = 0; i < BAUD_INDEX_COUNT; i++)
    if (kBaudRates[i] == baudRate) return i;
  return -1;
}

int Frame_of_index(int frameIndex, Frame_format* format) {
  if (frameIndex < 0 || frameIndex >= FRAME_INDEX_COUNT) return 0;
  *format = kFrames[frameIndex];
  return 1;
}

int Index_of_frame(int parity, int dataBits, int stopBits) {
  for (int i = 0; i < FRAME_INDEX_COUNT; i++)
    if (kFrames[i].parity == parity && kFrames[i].data_bits == dataBits && kFrames[i].stop_bits == stopBits)
      return i;
  return -1;
}

namespace {

const char* const kFieldNames[6] = {"port number", "baud rate", "parity", "data bits", "stop bits", "device ID"};

// 1 when the value lies in lo..hi, else 0 with the reason.
int In_range(COMs_info* info, const char* what, int value, int lo, int hi) {
  if (value >= lo && value <= hi) return 1;
  std::snprintf(info->reason, sizeof info->reason, "%s %d is outside %d to %d", what, value, lo, hi);
  return 0;
}

}  // namespace

int Read_COMs_file(const char* fileName, COMs_info* info) {
  *info = COMs_info{};
  FILE* f = OpenInputFile(fileName);
  if (!f) {
    std::snprintf(info->reason, sizeof info->reason, "%s", GetUtilLastErrorText());
    return -1;
  }
  int fields[6] = {0};
  int ok = 1;
  // Every separator is read as any run of white space, so hand-edited files with spaces or
  // Windows line ends read the same.
  for (int i = 0; i < 6 && ok; i++) {
    int r = ScanInt(f, &fields[i]);
    if (r == 1) continue;
    ok = 0;
    std::snprintf(info->reason, sizeof info->reason, "%s: %s %s", fileName, kFieldNames[i],
                  r < 0 ? "beyond the integer range" : "missing or not a whole number");
  }
  // The port number names the port in the -2 record even when a later field is bad.
  info->com = fields[0];
  if (ok) {
    info->baud = fields[1];
    info->parity = fields[2];
    info->data_bits = fields[3];
    info->stop_bits = fields[4];
    info->id = fields[5];
    ok = In_range(info, "port number", info->com, COM_PORT_FIRST, COM_PORT_LAST) &&
         In_range(info, "device ID", info->id, DEVICE_ID_FIRST, DEVICE_ID_LAST);
    if (!ok) {
      std::string text = std::string(fileName) + ": " + info->reason;
      std::snprintf(info->reason, sizeof info->reason, "%s", text.c_str());
    }
  }
  if (ok) {
    // The second line is optional: hardware code and firmware version stay 0 without it. Only hex
    // digits count: "%X" would also take a sign and turn "-6" into a code of 0xFFFFFFFA.
    char hex[3];
    if (std::fscanf(f, " %2[0-9A-Fa-f]", hex) == 1) {
      info->hw = static_cast<int>(std::strtol(hex, nullptr, 16));
      info->has_hw = 1;
      if (std::fscanf(f, " %2[0-9A-Fa-f]", hex) == 1) info->fw = static_cast<int>(std::strtol(hex, nullptr, 16));
    }
  }
  std::fclose(f);
  return ok ? 1 : -2;
}

int Write_COMs_files(const char* model, int com, int baudIndex, int frameIndex, int id, int hw, int fw) {
  char datName[96], backupName[96];
  std::snprintf(datName, sizeof datName, "%s_COMs.dat", model);
  std::snprintf(backupName, sizeof backupName, "%s_COMs_backup.txt", model);
  Frame_format frame = {0, 8, 1};
  Frame_of_index(frameIndex, &frame);
  long baud = Baud_of_index(baudIndex);

  // A FIFO in place of either would hold the hand-over until someone reads it.
  FILE* dat = OpenOutputFile(datName);
  FILE* backup = OpenOutputFile(backupName);
  if (backup) std::fprintf(backup, "COMx\tBaud\tParity bit\tData bit\tStop bit\tID\n");
  if (dat)
    std::fprintf(dat, "%d\t%ld\t%d\t%d\t%d\t%d\n%02X\t%02X\n", com, baud, frame.parity, frame.data_bits,
                 frame.stop_bits, id, hw, fw);
  if (backup) {
    std::fprintf(backup, "%d\t%ld\t%d\t%d\t%d\t%d\tProduct COM\n", com, baud, frame.parity, frame.data_bits,
                 frame.stop_bits, id);
    std::fprintf(backup, "0x%02X\t0x%02X\tHW\tFW\n", hw, fw);
  }
  int written = 0;
  if (dat) written = std::fclose(dat) == 0;
  if (backup) std::fclose(backup);
  return written;
}
