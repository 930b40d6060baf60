// Serial port discovery: the device list filtered into the port files, test-opens, the port list.
#include "discovery.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "com_settings.h"
#include "devices.h"
#include "handles_scan.h"
#include "input_file.h"
#include "rs232.h"
#include "scan_globals.h"
#include "scan_panel.h"
#include "ui.h"
#include "util.h"

namespace {

// Reads one line into `line` (at most kPortLineSize characters; the rest of a longer line is
// dropped). Returns 1 for a line ended by a line feed, 0 at the end of the file: characters after
// the last line feed are no line. A missing file reads as empty.
int Read_line(FILE* f, char line[kPortLineSize + 1])
{
  if (f == nullptr) return 0;
  int n = 0;
  for (int c = std::getc(f); c != EOF; c = std::getc(f)) {
    if (c == '\n') {
      if (n > 0 && line[n - 1] == '\r') n--;
      line[n] = '\0';
      return 1;
    }
    if (n < kPortLineSize) line[n++] = static_cast<char>(c);
  }
  return 0;
}

void Write_line(FILE* f, const char* line)
{
  if (f != nullptr) std::fprintf(f, "%s\n", line);
}

// The first working file that could not be opened (not a regular file, no permission), kept to be
// said once: without it the port list would just come out short. An absent file is no news.
FILE* Noted(FILE* f, std::string& problem)
{
  if (f == nullptr && errno != ENOENT && problem.empty()) problem = GetUtilLastErrorText();
  return f;
}

void Close(FILE* f)
{
  if (f != nullptr) std::fclose(f);
}

// Whether port n opens right now; it is closed again at once with its line settings as they were.
// `why` gets the serial layer's reason when it does not.
bool Test_open(int port, std::string* why)
{
  char device[16];
  std::snprintf(device, sizeof device, "COM%d", port);
  const bool opened = TestOpenCom(port, device) >= 0;
  if (!opened && why != nullptr) *why = GetComErrorText(port);
  return opened;
}

// Whether port n names a network address in Com_Map.txt (well formed or not): someone wrote it
// there on purpose, so a failure to reach it is news.
bool Network_port(int port)
{
  return rs232::DevicePathForPort(port).find("://") != std::string::npos;
}

// A port the user can make usable: it exists, but another program holds it, a program that ended
// left it marked exclusive, or the user may not open it; or it is a network address that did not
// answer. Absent devices are no news: a stale map line or an unplugged adapter.
bool Fixable(int port, const std::string& why)
{
  return why.rfind("permission denied", 0) == 0 || why.rfind("held by another process", 0) == 0 ||
         why.rfind("marked exclusive", 0) == 0 || Network_port(port);
}

struct Open_result {
  bool opened = false;
  std::string why;
};

// Every network port of the two port files test-opened at once: each connect may wait its whole
// time-out for a server that is down, and one after another they would hold the window for that
// long each. The serial layer keeps each port number apart, so the connects run side by side;
// meanwhile the window is painted and input waits.
std::map<int, Open_result> Test_open_network(const char* const files[], int count)
{
  std::vector<int> ports;
  char line[kPortLineSize + 1];
  for (int i = 0; i < count; i++) {
    FILE* f = OpenInputFile(files[i]);
    while (Read_line(f, line)) {
      const int port = find_COMx(line);
      if (port > 0 && Network_port(port) && std::find(ports.begin(), ports.end(), port) == ports.end())
        ports.push_back(port);
    }
    Close(f);
  }
  std::map<int, Open_result> results;
  if (ports.empty()) return results;
  std::vector<std::future<Open_result>> pending;
  for (const int port : ports) {
    pending.push_back(std::async(std::launch::async, [port] {
      Open_result r;
      r.opened = Test_open(port, &r.why);
      return r;
    }));
  }
  SetWaitCursor(1);
  for (std::size_t i = 0; i < pending.size(); i++) {
    while (pending[i].wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) ProcessDrawEvents();
    results[ports[i]] = pending[i].get();
  }
  SetWaitCursor(0);
  return results;
}

// What this run has already told the user. A refresh that finds the same port left out for the
// same reason, or the same file problem, says nothing new: a popup on every press would only be
// clicked away. A new reason (another holder, say) is said again.
std::set<std::string>& Told()
{
  static std::set<std::string> told;
  return told;
}

bool First_time(const std::string& note)
{
  return Told().insert(note).second;
}

// A held port gets the link doctor's words on its holder: in the popup, a service's own remedy in
// place of closing a program; in the list's tooltip, which every refresh rebuilds, for as long as
// the port stays held (the popup says it once per run).
void Note_left_out(std::string& notes, std::string& advice, int port, const std::string& why)
{
  if (!Fixable(port, why)) return;
  const std::string path = rs232::DevicePathForPort(port);
  std::string note = "COM" + std::to_string(port) + " [" + path + "]: " + why;
  if (why.rfind("held", 0) == 0) {
    // Looked up again: the holder may have let go since the test-open, and then there is no advice.
    bool service = false;
    const std::string words = devices::Held_port_advice(path, why, gvLang == 1, &service);
    if (!words.empty()) {
      advice += "COM" + std::to_string(port) + (gvLang == 1 ? " (未列出): " : " (not listed): ") + words + "\n";
    }
    note += service ? " - " + words + "; then press \"Scan Com Port\""
                    : " - close that program, then press \"Scan Com Port\"";
  }
  if (First_time(note)) notes += note + "\n";
}

struct List_target {
  int panel;
  int listCtrl;
  int comCtrl;
  FILE* numbers;  // "Com_Num.txt", may be missing
  std::string* problem;
  std::string* advice;  // the link doctor's words for the listed and the held ports, one line each
  const std::map<int, Open_result>* network;  // test-opens already done, by port number
};

// What follows a listed port's line when the link doctor has advice on it; a plain-ASCII mark so
// that every font shows it, after the port designation so that the line still reads the same.
constexpr const char* kAdviceMark = " (!)";

// The link doctor's advice on the adapter behind port n, empty when it has none.
std::string Port_advice(int port)
{
  return devices::Latency_advice(devices::Tty_name(rs232::DevicePathForPort(port)), gvLang == 1);
}

// Test-opens the port of every line of a port file and lists the usable ones. A Prolific port is
// numbered bare and always becomes the chosen port; any other port is numbered "COM<n>" and is
// chosen only while no Prolific port was usable.
void List_usable(const char* file, bool prolific, const List_target& to, bool& prolificUsable, std::string& leftOut)
{
  FILE* f = Noted(OpenInputFile(file), *to.problem);
  char line[kPortLineSize + 1];
  while (Read_line(f, line)) {
    const int port = find_COMx(line);
    std::string why;
    const auto done = to.network->find(port);
    const bool opened = done != to.network->end() ? done->second.opened : Test_open(port, &why);
    if (done != to.network->end()) why = done->second.why;
    if (!opened) {
      Note_left_out(leftOut, *to.advice, port, why);
      continue;
    }
    const std::string advice = Port_advice(port);
    if (advice.empty()) {
      InsertListItem(to.panel, to.listCtrl, -1, line, port);
    } else {
      InsertListItem(to.panel, to.listCtrl, -1, (std::string(line) + kAdviceMark).c_str(), port);
      *to.advice += "COM" + std::to_string(port) + kAdviceMark + ": " + advice + "\n";
    }
    if (to.numbers != nullptr) std::fprintf(to.numbers, prolific ? "%d\n" : "COM%d\n", port);
    if (prolific || !prolificUsable) SetCtrlVal(to.panel, to.comCtrl, port);
    if (prolific) prolificUsable = true;
  }
  Close(f);
}

}  // namespace

int find_COMx(const char* line)
{
  if (line == nullptr) return 0;
  int state = 0;
  int value = 0;
  bool digits = false;
  for (const char* p = line; *p != '\0'; ++p) {
    const char c = *p;
    switch (state) {
      case 0: if (c == '(') state = 1; break;
      case 1: if (c == 'C') state = 2; break;
      case 2: if (c == 'O') state = 3; break;
      case 3: if (c == 'M') state = 4; break;
      default:
        if (c == ')') return digits && value >= 1 && value <= 256 ? value : 0;
        if (c >= '0' && c <= '9') {
          digits = true;
          // Saturates above the range: a long run of digits must not overflow into a port.
          if (value <= 256) value = value * 10 + (c - '0');
        }
        break;
    }
  }
  return 0;
}

int find_COMx_Prolific(const char* line)
{
  return line != nullptr && std::strstr(line, "Prolific") != nullptr ? 1 : 0;
}

void ComPort_ToList(int panel, int listCtrl, int comCtrl)
{
  char line[kPortLineSize + 1];
  std::string problem;

  FILE* dev = Noted(OpenInputFile(ALL_DEV_FILE), problem);
  FILE* com = Noted(OpenOutputFile(ALL_COM_FILE), problem);
  while (Read_line(dev, line)) {
    if (find_COMx(line) != 0) Write_line(com, line);
  }
  Close(dev);
  Close(com);

  com = Noted(OpenInputFile(ALL_COM_FILE), problem);
  FILE* prolific = Noted(OpenOutputFile(PROLIFIC_COM_FILE), problem);
  FILE* others = Noted(OpenOutputFile(NOT_PROLIFIC_COM_FILE), problem);
  while (Read_line(com, line)) Write_line(find_COMx_Prolific(line) ? prolific : others, line);
  Close(com);
  Close(prolific);
  Close(others);

  ClearListCtrl(panel, listCtrl);
  SetCtrlVal(panel, comCtrl, 0);
  FILE* numbers = Noted(OpenOutputFile(COM_NUM_FILE), problem);
  bool prolificUsable = false;
  std::string leftOut;
  std::string advice;

  const char* const portFiles[] = {PROLIFIC_COM_FILE, NOT_PROLIFIC_COM_FILE};
  const std::map<int, Open_result> network = Test_open_network(portFiles, 2);
  const List_target to{panel, listCtrl, comCtrl, numbers, &problem, &advice, &network};
  List_usable(PROLIFIC_COM_FILE, true, to, prolificUsable, leftOut);
  List_usable(NOT_PROLIFIC_COM_FILE, false, to, prolificUsable, leftOut);
  Close(numbers);
  if (!advice.empty()) advice.pop_back();
  SetCtrlAttribute(panel, listCtrl, ATTR_TOOLTIP_TEXT, advice.c_str());

  if (!leftOut.empty()) {
    MessagePopup("KT9M_Scan", ("These serial ports are left out of the list:\n" + leftOut).c_str());
  }
  if (!problem.empty() && First_time(problem)) {
    MessagePopup("KT9M_Scan", ("The port list may be incomplete: a working file cannot be used.\n" + problem).c_str());
  }
  // Ports that only the map names would be missing from the list without a word.
  if (!devices::Map_file_problem().empty() && First_time(devices::Map_file_problem())) {
    MessagePopup("KT9M_Scan", (devices::Map_file_problem() + ", so its entries were not used").c_str());
  }
}

void Discovery_new_run(void)
{
  Told().clear();
}

int Get_Prolific_COM_to_use(void)
{
  FILE* prolific = OpenInputFile(PROLIFIC_COM_FILE);
  if (prolific == nullptr) return 0;
  char line[kPortLineSize + 1];
  while (Read_line(prolific, line)) {
    const int port = find_COMx(line);
    if (Test_open(port, nullptr)) SetCtrlVal(gvCommu, COMMU_COM, port);
  }
  std::fclose(prolific);
  return 1;
}

int AutoScan(int /*panel*/, int /*control*/, int event, void* /*callbackData*/, int /*eventData1*/,
             int /*eventData2*/)
{
  if (event != EVENT_COMMIT) return 0;
  // The test-opens close the scanner's own port too; a port that was open is open again after.
  const bool wasOpen = rs232::IsOpen(gvCOM);
  Get_Windows_Device_info(ALL_DEV_FILE);
  ComPort_ToList(gvCommu, COMMU_LIST, COMMU_COM);
  int port = 0;
  GetCtrlVal(gvCommu, COMMU_COM, &port);
  if (wasOpen && port > 0) Switch_dev_com(1);
  return 0;
}
