// The Help menu: About tells the program's version, the instrument met, and where its files are.
#include "help_menu.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "devices.h"
#include "globals.h"
#include "identification.h"
#include "install_settings.h"
#include "own_words.h"
#include "rs232.h"
#include "ui.h"
#include "util.h"

#ifndef KT9M_VERSION
#define KT9M_VERSION "unknown"
#endif

namespace {

constexpr Words kTitle = {"About KT9M", "關於 KT9M"};
constexpr Words kProgram = {"KT9M configurator, version %s", "KT9M 設定程式, 版本 %s"};
constexpr Words kInstrument = {"Instrument: KT9M, hardware code 0x%02X, firmware V%02X, device ID %d on COM%d",
                               "儀表: KT9M, 硬體代碼 0x%02X, 韌體 V%02X, 裝置位址 %d, COM%d"};
constexpr Words kForeign = {"Instrument: hardware code 0x%02X is not a KT9M", "儀表: 硬體代碼 0x%02X 不是 KT9M"};
constexpr Words kUnknown = {"Instrument: not identified yet (Read all (F4) identifies it)",
                            "儀表: 尚未識別 (讀取參數 (F4) 會識別)"};
constexpr Words kSettings = {"Installation settings: %s", "安裝設定檔: %s"};
constexpr Words kFolder = {"Working folder (reports, link settings, role keys): %s",
                           "工作資料夾 (報告、連線設定、權限檔): %s"};

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
  char text[4200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return std::string(text) + "\n";
}

}  // namespace

std::string About_text(void) {
  std::string text = Line(Say(kProgram), KT9M_VERSION);
  if (gvHW == KT9M_HW_CODE) {
    text += Line(Say(kInstrument), gvHW, gvFW, gvID, gvCOM);
  } else if (gvHW != 0) {
    text += Line(Say(kForeign), gvHW);
  } else {
    text += std::string(Say(kUnknown)) + "\n";
  }
  char folder[4096] = "";
  if (GetDir(folder) < 0) folder[0] = '\0';
  std::error_code error;
  const std::filesystem::path settings = std::filesystem::absolute(SETUP_INI_FILE, error);
  text += Line(Say(kSettings), error ? SETUP_INI_FILE : settings.string().c_str());
  text += Line(Say(kFolder), folder);
  // The link doctor on the port's adapter, after everything About always says: how slow the open
  // port's adapter is, or who holds a port that did not open or was lost (its last failure tells
  // whether a holder no one may see is worth a guess). An open port is held by this program alone
  // (its lock and exclusive mark keep others out), so only a closed one is looked for a holder; the
  // holder found on an open one would be this program itself.
  if (gvCOM > 0) {
    const std::string path = rs232::DevicePathForPort(gvCOM);
    const bool chinese = gvLang == 1;
    const std::string advice = rs232::IsOpen(gvCOM)
                                   ? devices::Latency_advice(devices::Tty_name(path), chinese)
                                   : devices::Held_port_advice(path, GetComErrorText(gvCOM), chinese, nullptr);
    if (!advice.empty()) text += "COM" + std::to_string(gvCOM) + ": " + advice + "\n";
  }
  return text;
}

void About_F(int, int, void*, int) { MessagePopup(Say(kTitle), About_text().c_str()); }
