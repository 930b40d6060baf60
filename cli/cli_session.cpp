// The configurator headless inside kt9m-cli: the run-time, the main panel, the link, stop signals,
// progress and output.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli.h"
#include "commissioning.h"
#include "coms_information.h"
#include "ctrl_access.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "install_settings.h"
#include "link_settings.h"
#include "main_panel.h"
#include "modbus.h"
#include "modbus_link.h"
#include "modbus_reason.h"
#include "modbus_traffic.h"
#include "register_map.h"
#include "rs232.h"
#include "stop_signals.h"
#include "ui.h"

namespace {

// The configurator's own time-out on every reply read.
constexpr double kComTimeout = 0.5;

// Created by Cli_start and released by Cli_finish. Cli_advance, Cli_press, Cli_set_toggle,
// Cli_pick_menu and Cli_answer_questions use it without a check, so they must run between those
// two calls.
std::unique_ptr<ui::HeadlessDriver> gDriver;
// Every file request from the panel gets this one path as its answer; an empty string answers with
// no file at all.
std::string gFileAnswer;
// Descriptor from CatchStopSignals that Cli_wait polls so a signal ends a wait early; at -1,
// Cli_wait polls no descriptor and only sleeps.
int gStopFd = -1;
// Counted by On_exchange for each exchange the Modbus traffic observer reports, and zeroed by
// Cli_count_reset.
int gRequests = 0, gWritesTaken = 0;
// While this is non-empty, each exchange redraws the progress line with the running request count.
std::string gProgressLabel;
// Set once a progress line is on stderr, so Cli_progress_done erases only what was drawn.
bool gProgressShown = false;
// Evaluated once at static initialisation; progress is drawn only on a terminal, so a redirected
// stderr gets no carriage returns or escape sequences.
const bool gErrIsTerminal = isatty(STDERR_FILENO) == 1;

constexpr Lang_text kNoLinkFileRemedy{
    {"Give the port with --port, or run kt9m-scan to find the instrument and write the link settings file.",
     "請以 --port 指定連接埠，或執行 kt9m-scan 尋找儀器並寫入連線設定檔。"}};
constexpr Lang_text kRequests{{"%s: %d requests", "%s：%d 個請求"}};
constexpr Lang_text kPanelMissing{{"The main panel cannot be loaded, so kt9m-cli ends.\n%s",
                                   "無法載入主面板，kt9m-cli 結束。\n%s"}};
constexpr Lang_text kNotAPort{{"--port %s: not COMn, a port number from 1 to 256, a device path or an address",
                                "--port %s：不是 COMn、1 至 256 的連接埠號碼、裝置路徑或位址"}};
constexpr Lang_text kNoFreeNumber{{"--port %s: every port number from 1 to 256 is taken",
                                   "--port %s：1 至 256 的連接埠號碼都已被使用"}};
constexpr Lang_text kFast{{"--fast: the setting cannot be applied", "--fast：無法套用此設定"}};

// Installed as the Modbus stop check: it first takes any pending signal, then reports 1 if a stop
// signal has been recorded.
int Stop_check(void) {
  ui::TakeStopSignal();
  return GetStopSignal() != 0;
}

// Ignores the exchange it is given and reads the last outcome instead; an exchange with function
// code 6 and result 1 counts as a write taken.
void On_exchange(const MB_Exchange*, void*) {
  gRequests++;
  const MB_Outcome o = Mobus_last_outcome();
  if (o.functionCode == 6 && o.result == 1) gWritesTaken++;
  // With label "Reading" after 12 exchanges the line reads "Reading: 12 requests"; the carriage
  // return goes back to the line start, and the erase-to-end sequence clears any longer earlier
  // text.
  if (gErrIsTerminal && !gProgressLabel.empty()) {
    char text[200];
    std::snprintf(text, sizeof text, kRequests.in(gvLang), gProgressLabel.c_str(), gRequests);
    std::fprintf(stderr, "\r%s\x1b[K", text);
    gProgressShown = true;
  }
}

// Gives 0 for anything that is not a port number. "com17" becomes 17, since the prefix is matched
// without regard to case. A bare "COM" is not stripped and fails the digit test. More than three
// digits fail before atoi runs, and a number outside COM_PORT_FIRST..COM_PORT_LAST also gives 0.
int Port_number(const std::string& text) {
  std::string digits = text;
  if (digits.size() > 3 && strncasecmp(digits.c_str(), "COM", 3) == 0) digits = digits.substr(3);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 3) return 0;
  const int n = std::atoi(digits.c_str());
  return n >= COM_PORT_FIRST && n <= COM_PORT_LAST ? n : 0;
}

// The configurator's text for a port that does not open, and the link failure status.
int Open_failed(int port) {
  // The text goes out through Cli_error; returning CLI_LINK lets callers return this call
  // directly.
  char text[700];
  std::snprintf(text, sizeof text, "Open COM port NG:-2\n-2: Can`t open Product COM%d: %s", port,
                GetComErrorText(port).c_str());
  Cli_error(text);
  return CLI_LINK;
}

// Tries the text as a port number, then as a network address, then as a device path containing
// '/'. It sets gvCOM and gvID before opening, so the rest of the program addresses the chosen port
// and instrument.
int Open_given_port(const Cli_options& o) {
  int port = Port_number(o.port);
  if (port == 0) {
    rs232::NetworkAddress address;
    std::string why;
    const bool network = rs232::ParseNetworkAddress(o.port, &address, &why);
    // A parse that fails with a reason means the text looked like an address but is malformed; a
    // failure with no reason means it is no address, and the checks go on.
    if (!network && !why.empty()) {
      Cli_error("--port " + o.port + ": " + why);
      return CLI_USAGE;
    }
    if (!network && o.port.find('/') == std::string::npos) {
      char text[400];
      std::snprintf(text, sizeof text, Cli_say(kNotAPort), o.port.c_str());
      Cli_error(text);
      return CLI_USAGE;
    }
    // A device the map or the usual numbering already numbers keeps that number, so the files
    // name it as the configurator does; anything else gets a free number for this run only.
    if (!network) port = rs232::PortForDevicePath(o.port);
    // A network address always reaches this branch, because its port is still 0; it gets a free
    // number mapped to the address text.
    if (port == 0) {
      port = rs232::UnusedPortNumber();
      if (port == 0) {
        char text[400];
        std::snprintf(text, sizeof text, Cli_say(kNoFreeNumber), o.port.c_str());
        Cli_error(text);
        return CLI_LINK;
      }
      rs232::MapPortInProcess(port, o.port);
    }
  }
  // Unset options fall back to frame index 0, 9600 baud and instrument ID 1.
  Frame_format frame{};
  Frame_of_index(o.frame >= 0 ? o.frame : 0, &frame);
  const long baud = o.baud != 0 ? o.baud : 9600;
  gvCOM = port;
  gvID = o.id != 0 ? o.id : 1;
  char device[16];
  std::snprintf(device, sizeof device, "COM%d", port);
  if (OpenComConfig(port, device, baud, frame.parity, frame.data_bits, frame.stop_bits, 0, 0) < 0) return Open_failed(port);
  // Sets kComTimeout on the port that was just opened.
  SetComTime(port, kComTimeout);
  return CLI_DONE;
}

}  // namespace

// Steps run in this order: language, setup file, panels, the headless driver and its file answer,
// stop signals, stop check, traffic observer, link settings, commissioning, callbacks, then the
// main panel. A faulty setup link section or a refused --fast is only reported; a main panel that
// fails to load ends the start with CLI_FILE.
int Cli_start(const Cli_options& o) {
  gvLang = o.lang;
  Setup_ini_from_program_folder();
  LoadPanelsFromProgramFolder();
  gDriver = std::make_unique<ui::HeadlessDriver>();
  gDriver->onFileSelect([](const ui::FileRequest&) {
    return gFileAnswer.empty() ? std::vector<std::string>{} : std::vector<std::string>{gFileAnswer};
  });
  gStopFd = ui::CatchStopSignals();
  Mobus_Set_Stop_Check(Stop_check);
  MB_Set_Traffic_Observer(On_exchange, nullptr);

  // The installation's [link] section applies as in KT9M unless --fast chooses for this run.
  std::string why;
  if (!Mobus_Link_from_Setup(&why)) Cli_error(std::string(SETUP_INI_FILE) + ": " + why);
  // Keeps the current turnaround and changes only the reply mode.
  if (o.fast && !Mobus_Set_Reply_Mode(MB_REPLY_WHEN_COMPLETE, Mobus_Turnaround_ms())) Cli_error(Cli_say(kFast));
  Commissioning_start();

  Register_KT9M_Callbacks();
  if (Load_Main_Panel() < 0) {
    char text[800];
    std::snprintf(text, sizeof text, Cli_say(kPanelMissing), Load_Main_Panel_error());
    Cli_error(text);
    return CLI_FILE;
  }
  // Popups raised while the panel loaded are printed here, so none is left unseen.
  for (const Cli_popup& p : Cli_take_popups()) Cli_error(p.title + ": " + p.message);
  return CLI_DONE;
}

// With --port, the link settings file is never read. Otherwise the file is read first, only to
// choose the status: when the link fails, an unreadable file or a baud or frame missing from the
// tables gives CLI_FILE, and any other failure gives CLI_LINK.
int Cli_open_link(const Cli_options& o) {
  if (!o.port.empty()) return Open_given_port(o);
  COMs_info info{};
  const int read = Read_COMs_file(COMS_DAT_FILE, &info);
  const bool fileFault = read != 1 || Index_of_baud(info.baud) < 0 ||
                         Index_of_frame(info.parity, info.data_bits, info.stop_bits) < 0;
  const int status = Get_COMs_information();
  if (status < 0) {
    char text[900];
    std::snprintf(text, sizeof text, "Open COM port NG:%d\n%s", status, Get_COMs_failure_text());
    Cli_error(std::string(text) + "\n" + Cli_say(kNoLinkFileRemedy));
    return fileFault ? CLI_FILE : CLI_LINK;
  }
  if (o.id != 0) gvID = o.id;
  // An override fills only its own side: --baud 19200 alone keeps the file's frame index, and
  // --frame alone keeps the file's baud.
  if (o.baud != 0 || o.frame >= 0) {
    const int baud = o.baud != 0 ? Index_of_baud(o.baud) : Index_of_baud(info.baud);
    const int frame = o.frame >= 0 ? o.frame : Index_of_frame(info.parity, info.data_bits, info.stop_bits);
    if (change_COM_Setting(baud, frame) < 0) return Open_failed(gvCOM);
  }
  return CLI_DONE;
}

// Detaches the observer and the stop check before the driver goes, so no later exchange updates
// the counters or progress.
void Cli_finish(void) {
  Cli_progress_done();
  if (gvCOM != 0) CloseCom(gvCOM);
  MB_Set_Traffic_Observer(nullptr, nullptr);
  Mobus_Set_Stop_Check(nullptr);
  gDriver.reset();
}

// Drains the driver's popups, so each message is returned once; with no driver the list is empty.
std::vector<Cli_popup> Cli_take_popups(void) {
  std::vector<Cli_popup> out;
  if (!gDriver) return out;
  // A question was answered as the command says (--yes, the terminal's answer): it is no message.
  for (const ui::HeadlessDriver::Popup& p : gDriver->popups())
    if (!p.question) out.push_back({p.title, p.message});
  gDriver->clearPopups();
  return out;
}

void Cli_answer_files(const std::string& path) { gFileAnswer = path; }

// Erases any progress line first, so the message starts at the beginning of a clean line.
void Cli_error(const std::string& text) {
  Cli_progress_done();
  std::fprintf(stderr, "kt9m-cli: %s\n", text.c_str());
  std::fflush(stderr);
}

// The label is kept even off a terminal, but On_exchange draws nothing there either.
void Cli_progress(const std::string& label) {
  gProgressLabel = label;
  if (!gErrIsTerminal) return;
  std::fprintf(stderr, "\r%s...\x1b[K", label.c_str());
  gProgressShown = true;
}

void Cli_progress_done(void) {
  gProgressLabel.clear();
  if (!gProgressShown) return;
  std::fprintf(stderr, "\r\x1b[K");
  gProgressShown = false;
}

// Takes a pending signal first, so a signal that has just arrived is seen.
int Cli_stop_signal(void) {
  Stop_check();
  return GetStopSignal();
}

// Follows the shell convention: signal 2 gives exit status 130.
int Cli_stopped_exit(void) { return 128 + GetStopSignal(); }

// Returns false if a stop signal comes before or during the wait. Seconds are rounded to
// milliseconds: 0.25 gives 250 ms, and 0.0004 gives 0 ms, so poll returns at once.
bool Cli_wait(double seconds) {
  if (Cli_stop_signal() != 0) return false;
  if (seconds <= 0) return true;
  pollfd watch{gStopFd, POLLIN, 0};
  const int ms = static_cast<int>(seconds * 1000.0 + 0.5);
  poll(&watch, gStopFd >= 0 ? 1 : 0, ms);  // without the descriptor it only waits
  return Cli_stop_signal() == 0;
}

void Cli_count_reset(void) { gRequests = gWritesTaken = 0; }
int Cli_requests(void) { return gRequests; }
int Cli_writes_taken(void) { return gWritesTaken; }

void Cli_advance(double seconds) { gDriver->advance(seconds); }
void Cli_press(int panel, int control) { gDriver->press(panel, control); }
void Cli_set_toggle(int panel, int control, int state) { gDriver->setState(panel, control, state); }
// Items are picked on the gvMenu menu bar.
void Cli_pick_menu(int itemId) { gDriver->pickMenu(gvMenu, itemId); }
void Cli_answer_questions(bool yes) { gDriver->answerQuestions(yes); }

std::string Cli_ctrl_text(int index) {
  int pair[2] = {0, 0};
  std::string text;
  if (search_Handle_Ctrl(index, pair) >= 0) GetCtrlVal(pair[0], pair[1], &text);
  return text;
}

// The buffer starts empty, so the result is empty if nothing is copied into it.
std::string Cli_ctrl_label(int index) {
  int pair[2] = {0, 0};
  char text[256] = "";
  if (search_Handle_Ctrl(index, pair) >= 0) GetCtrlAttribute(pair[0], pair[1], ATTR_LABEL_TEXT, text);
  return text;
}

// The name buffer starts empty; only the first occurrence of the mark is replaced, and the string
// grows by one byte.
std::string Cli_register_name(int address) {
  char name[PARA_NAME_SIZE + 8] = "";
  address_search_Paras_name(address, name);
  std::string text = name;
  // The report names keep one Big5 mark for the report files; elsewhere it is the character.
  if (const size_t at = text.find("\xA1\x42"); at != std::string::npos) text.replace(at, 2, "\xE3\x80\x81");
  return text;
}

std::string Cli_line_text(void) {
  char line[256] = "";
  Mobus_line_text(gvCOM, line, sizeof line);
  return line;
}

// lines gives one compact line per document, and otherwise the output is indented by 2. Invalid
// UTF-8 is replaced instead of throwing, and the flush pushes each document out at once through a
// pipe.
void Cli_print_json(const nlohmann::json& document, bool lines) {
  const std::string text =
      lines ? document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            : document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Uses gvLang, which Cli_start sets from the options.
const char* Cli_say(const Lang_text& text) { return text.in(gvLang); }
