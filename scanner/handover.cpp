// The hand-over to the configurator: identifying the KT9M, the link settings file, starting KT9M.
#include "handover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "com_settings.h"
#include "devices.h"
#include "handles_scan.h"
#include "input_file.h"
#include "install_settings.h"
#include "link_settings.h"
#include "modbus.h"
#include "modbus_reason.h"
#include "rs232.h"
#include "scan_globals.h"
#include "scan_panel.h"
#include "search.h"
#include "ui.h"
#include "util.h"

namespace {

constexpr int kMcodeAddress = 0x1F00;
constexpr int kKT9M_HW = 0x61;
constexpr float kIdentifyDelay = 0.1f;

// Why an identification got no answer: the port that did not open, or what the transaction saw
// (no reply from that ID at those settings, a CRC error, ...), in the words the configurator uses.
std::string No_answer_reason(void)
{
  const std::string port = "COM" + std::to_string(gvCOM);
  if (!rs232::IsOpen(gvCOM)) {
    if (*Open_failure_reason() != '\0') return port + " does not open: " + Open_failure_reason();
    return port + " is not open (pick a port in the list)";
  }
  char reason[512];
  Mobus_reason(Mobus_last_outcome(), gvLang, reason, sizeof reason);
  return reason;
}

// A USB adapter is handed over under its stable name too: the port's number in Com_Map.txt then
// follows the adapter when a re-plug gives it another terminal. The hand-over never depends on
// it: a map that cannot be written is said with the line to add by hand, and the configurator
// starts all the same on the terminal that answered now.
void Keep_stable_name(void)
{
  std::string link, why;
  if (devices::Record_stable_name(gvCOM, &link, &why) != devices::Map_update::Failed) return;
  // The serial layer reads the first line of a number only: the line goes in place of the old one.
  const std::string com = "COM" + std::to_string(gvCOM);
  const std::string line = "\"" + com + " " + link + "\"";
  const std::string text =
      gvLang == 1 ? why + ": 未記錄轉接器的固定名稱。若要在重新插拔改變終端名稱後 " + com + " 仍指向此轉接器, 請在 "
                        "Com_Map.txt 寫入 " + line + ", 取代原有的 " + com + " 行"
                  : why + ": the adapter's stable name was not recorded. To keep " + com + " on this adapter when a "
                        "re-plug renames its terminal, put the line " + line + " in Com_Map.txt, in place of any " +
                        com + " line";
  MessagePopup("KT9M_Scan", text.c_str());
}

}  // namespace

int Read_Product_HW_FW(void)
{
  int32_t value = 0;
  const int status = Mobus_RW_datas_COM(gvCOM, gvID, 3, kMcodeAddress, 1, kIdentifyDelay, &value);
  if (status < 0) return 0;
  gvHW = (value >> 8) & 0xFF;
  if (gvHW != kKT9M_HW) return -1;
  gvFW = value & 0xFF;
  FILE* f = OpenOutputFile(MCODE_INFO_FILE);
  if (f != nullptr) {
    std::fprintf(f, "Mcode address:0x%02X\n", kMcodeAddress);
    std::fprintf(f, "Mcode:0x%02X\n", static_cast<int>(value));
    std::fprintf(f, "KT9M HW Code:0x%02X\n", gvHW);
    std::fprintf(f, "KT9M FW Version:0x%02X\n", gvFW);
    std::fclose(f);
  }
  return 1;
}

int Log_COMs_inform(const char* model)
{
  int baudIndex = 0, frameIndex = 0;
  GetCtrlVal(gvCommu, COMMU_BAUD, &baudIndex);
  GetCtrlVal(gvCommu, COMMU_RTU, &frameIndex);
  return Write_COMs_files(model, gvCOM, baudIndex, frameIndex, gvID, gvHW, gvFW);
}

void Hand_over(void)
{
  Switch_dev_com(0);
  char name[64];
  std::snprintf(name, sizeof name, "%s_COMs.dat", KT9M_MODEL);
  if (!Log_COMs_inform(KT9M_MODEL)) {
    // The configurator would start with an old link settings file, or with none: it must not
    // start silently on settings other than the ones just found.
    // Only an old file (or a link) goes: a folder or a FIFO of that name is the user's, and the
    // configurator does not take either as settings.
    struct stat st {};
    const bool there = lstat(name, &st) == 0;
    char text[320];
    if (there && !S_ISREG(st.st_mode)) {
      // Refused as no plain file: the folder's permission is not what stands in the way.
      const bool link = S_ISLNK(st.st_mode);
      std::snprintf(text, sizeof text, "%s cannot be written: %s; %s", name, GetUtilLastErrorText(),
                    link ? "the link was removed, press START again" : "move it aside, then press START");
    } else {
      std::snprintf(text, sizeof text, "%s cannot be written: check the folder's write permission, then press START",
                    name);
    }
    if (there && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) unlink(name);
    Show_status(text, UI_RED);
    return;
  }
  Keep_stable_name();
  char exe[64];
  std::snprintf(exe, sizeof exe, "%s", KT9M_MODEL);
  char text[160];
  if (LaunchExecutable(Installed_program_path(exe).c_str()) < 0) {
    std::snprintf(text, sizeof text, "launch %s NG", exe);
    Show_status_reason(text, GetUtilLastErrorText(), UI_RED);
    return;
  }
  std::snprintf(text, sizeof text, "launch %s OK", exe);
  Show_status(text, UI_GREEN);
  DiscardPanel(gvCommu);
  QuitUserInterface(0);
}

int Into_form_F(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
                int /*eventData2*/)
{
  if (event != EVENT_COMMIT) return 0;
  int mode = 0;
  if (gvUser == 2) GetCtrlAttribute(gvCommu, COMMU_SCAN_TYPE, ATTR_ACTIVE_TAB_PAGE, &mode);
  if (mode == 1) {
    Start_search();
    return 0;
  }
  // A refresh of the list, or a port that did not open at start, leaves no port open while the
  // controls name one: START opens that one first, as a click in the list does.
  if (!rs232::IsOpen(gvCOM)) Switch_dev_com(1);
  const int found = rs232::IsOpen(gvCOM) ? Read_Product_HW_FW() : 0;
  char text[64];
  if (found == 1) {
    std::snprintf(text, sizeof text, "Read OK 0x%X%X", gvHW, gvFW);
    Show_status(text, UI_NAVY);
    Hand_over();
  } else if (found == -1) {
    std::snprintf(text, sizeof text, "Read HW Error 0x%X", gvHW);
    Show_status(text, UI_RED);
  } else {
    Show_status_reason("Read Error", No_answer_reason().c_str(), UI_RED);
  }
  return 0;
}
