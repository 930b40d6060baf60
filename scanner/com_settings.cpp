// The scanner's port: the saved settings, opening with the user's settings, the search's reopening.
#include "com_settings.h"

#include <cstdio>
#include <string>

#include "handles_scan.h"
#include "handover.h"
#include "input_file.h"
#include "link_settings.h"
#include "rs232.h"
#include "scan_globals.h"
#include "scan_panel.h"
#include "ui.h"

namespace {

// Kept for START, which names it when it finds no port open.
std::string gvOpen_failure;

// Opens port n with a baud-rate index and frame-format index. The reason of a failure is taken
// before the port is closed again, which would replace it.
int Open_with(int port, int baudIndex, int frameIndex, std::string* why)
{
  Frame_format frame{};
  const long baud = Baud_of_index(baudIndex);
  if (baud == 0 || !Frame_of_index(frameIndex, &frame)) {
    *why = "baud rate or frame format not one of the system's";
    return COM_BAD_SETTING;
  }
  char device[16];
  std::snprintf(device, sizeof device, "COM%d", port);
  // A network port's connect may wait its whole time-out: the user sees what it waits for.
  const rs232::NetworkAddress address = rs232::PortAddress(port);
  if (address.link != rs232::Link::Device) {
    char text[300];
    std::snprintf(text, sizeof text, gvLang == 1 ? "正在連線到 %s…" : "Connecting to %s...", address.Shown().c_str());
    Show_status(text, UI_BLUE);
  }
  const int status = OpenComConfig(port, device, baud, frame.parity, frame.data_bits, frame.stop_bits, 0, 0);
  if (status < 0) *why = port == 0 ? "no usable port: pick one in the list" : GetComErrorText(port);
  return status;
}

}  // namespace

int Get_Used_ComStat(void)
{
  FILE* f = OpenInputFile(COM_STAT_FILE);
  if (f == nullptr) return -1;
  int values[5] = {0, 0, -1, 0, 0};
  int read = 0;
  // A number beyond the int range ends the reading: the file is then short, hence damaged.
  while (read < 5 && ScanInt(f, &values[read]) == 1) read++;
  std::fclose(f);
  for (int i = 0; i < 5; i++) gvComstat[i] = values[i];
  // A short or damaged file names no frame format.
  const int frame = read == 5 ? Index_of_frame(values[2], values[3], values[4]) : -1;
  if (frame < 0) return -3;
  gvComstat[2] = frame;
  // A baud-rate index the rings do not have would open the port at no baud rate at all.
  if (Baud_of_index(gvComstat[1]) == 0) return -3;
  char device[16];
  std::snprintf(device, sizeof device, "COM%d", gvComstat[0]);
  const int status = OpenCom(gvComstat[0], device);
  CloseCom(gvComstat[0]);
  return status < 0 ? -2 : 1;
}

void Get_ComStat_from_Ctrl(void)
{
  GetCtrlVal(gvCommu, COMMU_COM, &gvComstat[0]);
  GetCtrlVal(gvCommu, COMMU_BAUD, &gvComstat[1]);
  GetCtrlVal(gvCommu, COMMU_RTU, &gvComstat[2]);
  Frame_format frame = {0, 8, 1};
  Frame_of_index(gvComstat[2], &frame);
  gvComstat[3] = frame.data_bits;
  gvComstat[4] = frame.stop_bits;
  FILE* f = OpenOutputFile(COM_STAT_FILE);
  if (f == nullptr) return;  // the settings are simply not remembered
  std::fprintf(f, "%d\n%d\n%d\n%d\n%d\n", gvComstat[0], gvComstat[1], frame.parity, frame.data_bits, frame.stop_bits);
  std::fclose(f);
}

void Set_ComStat_to_Ctrl(const int comstat[5])
{
  SetCtrlVal(gvCommu, COMMU_COM, comstat[0]);
  SetCtrlVal(gvCommu, COMMU_BAUD, comstat[1]);
  SetCtrlVal(gvCommu, COMMU_RTU, comstat[2]);
}

int Set_Open_ComPort(const int comstat[5])
{
  gvCOM = comstat[0];
  CloseCom(gvCOM);
  std::string why;
  const int status = Open_with(gvCOM, comstat[1], comstat[2], &why);
  char text[32];
  if (status < 0) {
    std::snprintf(text, sizeof text, "Open COM%d NG", gvCOM);
    Show_status_reason(text, why.c_str(), UI_RED);
    CloseCom(gvCOM);
    gvOpen_failure = why;
    return status;
  }
  gvOpen_failure.clear();
  std::snprintf(text, sizeof text, "Open COM%d OK", gvCOM);
  Show_status(text, UI_GREEN);
  SetComTime(gvCOM, kUserComTimeout);
  return 0;
}

const char* Open_failure_reason(void) { return gvOpen_failure.c_str(); }

int Switch_dev_com(int on)
{
  if (on == 0) {
    CloseCom(gvCOM);
    Show_status("Close COM PORT", -1);
    return 0;
  }
  Get_ComStat_from_Ctrl();
  // The list shows the port in use as its selected item, when it lists it.
  SetCtrlVal(gvCommu, COMMU_LIST, gvComstat[0]);
  Set_Open_ComPort(gvComstat);
  return 0;
}

int Set_COM_Setting(int baudIndex, int frameIndex, int show)
{
  static const char* const kFrameNames[FRAME_INDEX_COUNT] = {"N81", "N82", "O81", "E81"};
  CloseCom(gvCOM);
  std::string why;
  const int status = Open_with(gvCOM, baudIndex, frameIndex, &why);
  if (status < 0) {
    Show_status_reason("Open COM NG", why.c_str(), UI_RED);
    CloseCom(gvCOM);
    return status;
  }
  if (show) {
    char text[64];
    std::snprintf(text, sizeof text, "Scan COM%d %ld bps %s ", gvCOM, Baud_of_index(baudIndex), kFrameNames[frameIndex]);
    Show_status(text, UI_BLUE);
  }
  SetComTime(gvCOM, kSearchComTimeout);
  return 1;
}

int ComSet(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/, int /*eventData2*/)
{
  if (event == EVENT_COMMIT) Switch_dev_com(1);
  return 0;
}

int ID_F(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/, int /*eventData2*/)
{
  if (event == EVENT_COMMIT) GetCtrlVal(gvCommu, COMMU_ID, &gvID);
  return 0;
}

int ListClick(int panel, int control, int event, void* /*callbackData*/, int /*eventData1*/, int /*eventData2*/)
{
  if (event != EVENT_COMMIT && event != EVENT_LEFT_CLICK_UP) return 0;
  int count = 0;
  GetNumListItems(panel, control, &count);
  if (count <= 0) {
    MessagePopup("", "no COM port available");
    return 0;
  }
  int port = 0;
  GetCtrlVal(panel, control, &port);
  SetCtrlVal(gvCommu, COMMU_COM, port);
  Switch_dev_com(1);
  CallCtrlCallback(gvCommu, COMMU_START, EVENT_COMMIT, 0, 0, nullptr);
  return 0;
}

int Commu_type_F(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
                 int /*eventData2*/)
{
  // The page is remembered whichever way it was changed: by a click or from the keyboard.
  if (event != EVENT_LEFT_CLICK_UP && event != EVENT_ACTIVE_TAB_CHANGE) return 0;
  int page = 0;
  GetCtrlAttribute(gvCommu, COMMU_SCAN_TYPE, ATTR_ACTIVE_TAB_PAGE, &page);
  FILE* f = OpenOutputFile(SCAN_TYPE_FILE);
  if (f == nullptr) return 0;
  std::fprintf(f, "%d", page);
  std::fclose(f);
  return 0;
}
