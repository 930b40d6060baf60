// kt9m-cli's command line: the options before the command, the command and its own options.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cli.h"
#include "link_settings.h"

namespace {

struct Frame_name {
  const char* name;
  int index;  // frame-format index, as the link settings file and the instrument count them
};
// Matched case-insensitively, so "8n1" selects index 0.
constexpr Frame_name kFrames[] = {{"8N1", 0}, {"8N2", 1}, {"8O1", 2}, {"8E1", 3}};

// Which options each command takes; the global ones go before the command.
enum Option_kind { OPT_FLAG, OPT_VALUE };
struct Option {
  const char* name;
  int kind;
  // Each command name is padded with spaces, so strstr matches only a whole name: " read " is
  // found in " read ", but not in a longer name that merely contains it.
  const char* commands;  // " read write " ...: the commands that take it; nullptr: global
};
// Options with nullptr for commands are global and are accepted anywhere, before or after the
// command.
constexpr Option kOptions[] = {
    {"--port", OPT_VALUE, nullptr},     {"--baud", OPT_VALUE, nullptr},    {"--format", OPT_VALUE, nullptr},
    {"--id", OPT_VALUE, nullptr},       {"--fast", OPT_FLAG, nullptr},     {"--json", OPT_FLAG, nullptr},
    {"--lang", OPT_VALUE, nullptr},     {"--workdir", OPT_VALUE, nullptr}, {"-o", OPT_VALUE, " read "},
    {"--yes", OPT_FLAG, " write provision "},     {"--interval", OPT_VALUE, " monitor "},
    {"--count", OPT_VALUE, " monitor "}, {"--csv", OPT_FLAG, " monitor "}, {"--record", OPT_FLAG, " monitor "},
    {"--ids", OPT_VALUE, " survey provision "},
};

struct Command {
  const char* name;
  // The exact number of positional arguments after the command; both fewer and more are refused.
  int files;  // FILE arguments it needs
};
constexpr Command kCommands[] = {{"identify", 0}, {"read", 0},   {"compare", 1},  {"write", 1},
                                 {"monitor", 0},  {"survey", 0}, {"provision", 1}};

// The usage errors in both languages; each %s is filled in order.
enum Usage_error {
  // Each value indexes kUsageErrors, so the order of the enum and the array must stay the same.
  USE_BAUD, USE_FORMAT, USE_ID, USE_LANG, USE_INTERVAL, USE_COUNT, USE_UNKNOWN_OPTION, USE_UNKNOWN_COMMAND,
  USE_AFTER_COMMAND, USE_NOT_TAKEN, USE_NEEDS_VALUE, USE_NO_VALUE, USE_NO_COMMAND, USE_NEEDS_FILE, USE_EXTRA,
  USE_NEEDS_IDS,
};
constexpr Lang_text kUsageErrors[] = {
    {{"--baud %s: not one of 9600, 19200, 38400, 57600, 115200", "--baud %s：不是 9600、19200、38400、57600、115200 之一"}},
    {{"--format %s: not one of 8N1, 8N2, 8O1, 8E1", "--format %s：不是 8N1、8N2、8O1、8E1 之一"}},
    {{"--id %s: not a device ID from 1 to 247", "--id %s：不是 1 至 247 的裝置位址"}},
    {{"--lang %s: en or zh", "--lang %s：en 或 zh"}},
    {{"--interval %s: seconds from 0.1 to 86400", "--interval %s：0.1 至 86400 秒"}},
    {{"--count %s: a whole number from 1", "--count %s：1 以上的整數"}},
    {{"unknown option %s", "未知的選項 %s"}},
    {{"unknown command %s: identify, read, compare, write, monitor, survey or provision",
      "未知的命令 %s：identify、read、compare、write、monitor、survey 或 provision"}},
    {{"%s goes after its command", "%s 應放在其命令之後"}},
    {{"%s does not take %s", "%s 不接受 %s"}},
    {{"%s needs a value", "%s 需要一個值"}},
    {{"%s takes no value", "%s 不接受值"}},
    {{"no command: identify, read, compare, write, monitor, survey or provision",
      "沒有命令：identify、read、compare、write、monitor、survey 或 provision"}},
    {{"%s needs a parameter file", "%s 需要參數檔"}},
    {{"%s: unexpected argument %s", "%s：多餘的參數 %s"}},
    {{"provision needs the instruments: --ids LIST (1,2,7 or 1-5)", "provision 需要指定儀器：--ids 清單（1,2,7 或 1-5）"}},
};

// Both strings are always passed; a text with fewer than two %s ignores the rest. Anything past
// 399 bytes is cut off.
std::string Usage_text(int lang, int error, const std::string& a = "", const std::string& b = "") {
  char text[400];
  std::snprintf(text, sizeof text, kUsageErrors[error].in(lang), a.c_str(), b.c_str());
  return text;
}

// A linear search on the exact name, so "--port=x" must already have been split at the "=" by the
// caller.
const Option* Find_option(const std::string& name) {
  for (const Option& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

// The whole text must be a base-10 number within low..high, both ends included. For example,
// "19200x" fails because end stops at 'x', and a value out of long's range fails through errno.
bool Whole_number(const std::string& text, long low, long high, long* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// 0.1 to 86400 seconds, both ends included. NaN, infinity and overflow fail through isfinite, and
// "1e2" parses as 100.
bool Seconds(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || v < 0.1 || v > 86400) return false;
  *value = v;
  return true;
}

// One option and its value into *o; the reason when the value is not understood.
bool Take(const std::string& name, const std::string& value, Cli_options* o, std::string* why) {
  long number = 0;
  if (name == "--port") {
    o->port = value;
  } else if (name == "--baud") {
    // The number must also be a rate that Index_of_baud knows, or it is refused.
    if (!Whole_number(value, 1, 10000000, &number) || Index_of_baud(number) < 0) {
      *why = Usage_text(o->lang, USE_BAUD, value);
      return false;
    }
    o->baud = number;
  } else if (name == "--format") {
    // Starting at -1 marks "no match" when no frame name equals the value.
    o->frame = -1;
    for (const Frame_name& f : kFrames)
      if (strcasecmp(value.c_str(), f.name) == 0) o->frame = f.index;
    if (o->frame < 0) {
      *why = Usage_text(o->lang, USE_FORMAT, value);
      return false;
    }
  } else if (name == "--id") {
    // ID 0 is the broadcast: every instrument on the line would take each write.
    if (!Whole_number(value, DEVICE_ID_FIRST, DEVICE_ID_LAST, &number)) {
      *why = Usage_text(o->lang, USE_ID, value);
      return false;
    }
    o->id = static_cast<int>(number);
  } else if (name == "--lang") {
    if (value != "en" && value != "zh") {
      *why = Usage_text(o->lang, USE_LANG, value);
      return false;
    }
    // Later usage errors come in the language just set.
    o->lang = value == "zh" ? 1 : 0;
  } else if (name == "--workdir") {
    o->workdir = value;
  } else if (name == "-o") {
    o->file = value;
  } else if (name == "--interval") {
    if (!Seconds(value, &o->interval)) {
      *why = Usage_text(o->lang, USE_INTERVAL, value);
      return false;
    }
  } else if (name == "--count") {
    // The count goes straight into o->count and is only written when it is within 1 to 1000000000.
    if (!Whole_number(value, 1, 1000000000L, &o->count)) {
      *why = Usage_text(o->lang, USE_COUNT, value);
      return false;
    }
  } else if (name == "--ids") {
    // The list is stored as text here; it is not checked at this point.
    o->ids = value;
  } else if (name == "--fast") {
    o->fast = true;
  } else if (name == "--json") {
    o->json = true;
  } else if (name == "--yes") {
    o->yes = true;
  } else if (name == "--csv") {
    o->csv = true;
  } else if (name == "--record") {
    o->record = true;
  }
  // A name without a branch here is accepted and changes nothing.
  return true;
}

}  // namespace

std::string Cli_usage(int lang) {
  static constexpr Lang_text kUsage{
      {"usage: kt9m-cli [--port COMn|DEVICE|URL] [--baud 9600] [--format 8N1] [--id N] [--fast] [--json]\n"
       "                [--lang en|zh] [--workdir DIR] COMMAND ...\n"
       "  identify                       model, hardware code, firmware\n"
       "  read [-o FILE]                 read all; a parameter file (to standard output without -o)\n"
       "  compare FILE                   exit 0 when the instrument equals the file, 1 with the differences listed\n"
       "  write FILE [--yes]             write all from the file, then verify; without --yes it lists the\n"
       "                                 differences and asks on a terminal, and refuses when not on one\n"
       "  monitor [--interval S] [--count N] [--csv] [--record]\n"
       "                                 PVs and alarm states per tick, one line each (CSV or JSON lines)\n"
       "  survey [--ids 1-247]           instruments on the line\n"
       "  provision FILE --ids LIST [--yes]\n"
       "                                 the file to each instrument, its own device ID, baud rate and frame kept,\n"
       "                                 verified, with the summary\n"
       "exit status: 0 done, 1 differences or settings not kept, 2 usage error, 3 link failure, 4 a file refused\n",
       "用法：kt9m-cli [--port COMn|裝置|網址] [--baud 9600] [--format 8N1] [--id N] [--fast] [--json]\n"
       "                [--lang en|zh] [--workdir 資料夾] 命令 ...\n"
       "  identify                       型號、硬體代碼、韌體\n"
       "  read [-o 檔案]                 讀取全部參數；輸出參數檔（沒有 -o 時輸出到標準輸出）\n"
       "  compare 檔案                   儀器與檔案相同時結束碼 0，不同時列出差異並為 1\n"
       "  write 檔案 [--yes]             由檔案寫入全部參數並驗證；沒有 --yes 時列出差異，\n"
       "                                 在終端機上詢問，不在終端機上則拒絕\n"
       "  monitor [--interval 秒] [--count N] [--csv] [--record]\n"
       "                                 每次讀取一行 PV 與警報狀態（CSV 或 JSON 行）\n"
       "  survey [--ids 1-247]           此線路上的儀器\n"
       "  provision 檔案 --ids 清單 [--yes]\n"
       "                                 將檔案寫入每台儀器，保留其裝置位址、鮑率與資料格式，\n"
       "                                 驗證並列出摘要\n"
       "結束碼：0 完成，1 有差異或設定未保留，2 用法錯誤，3 連線失敗，4 檔案被拒\n"}};
  return kUsage.in(lang);
}

// Returns 2 for help, 0 with the reason in *why for a usage error, and 1 when the options and the
// command are complete.
int Cli_parse(const std::vector<std::string>& args, Cli_options* o, std::string* why) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    // Help wins only if no error was found at an earlier argument.
    if (a == "--help" || a == "-h") return 2;
    std::string name = a, value;
    bool inlineValue = false;
    // Only "--name=value" is split, so "-o=x" stays whole and is refused as an unknown option.
    if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
      name = a.substr(0, a.find('='));
      value = a.substr(a.find('=') + 1);
      inlineValue = true;
    }
    const Option* opt = Find_option(name);
    if (opt == nullptr) {
      // A lone "-" is positional and is taken as the command or as a file.
      if (!a.empty() && a[0] == '-' && a != "-") {
        *why = Usage_text(o->lang, USE_UNKNOWN_OPTION, a);
        return 0;
      }
      // The first positional argument is the command; every later one is a file argument.
      if (o->command.empty()) {
        bool known = false;
        for (const Command& c : kCommands) known = known || a == c.name;
        if (!known) {
          *why = Usage_text(o->lang, USE_UNKNOWN_COMMAND, a);
          return 0;
        }
        o->command = a;
      } else {
        files.push_back(a);
      }
      continue;
    }
    if (opt->commands != nullptr) {
      const std::string command = " " + o->command + " ";
      // For example, "-o" after "write" fails, because " write " is not in " read ".
      if (o->command.empty() || std::strstr(opt->commands, command.c_str()) == nullptr) {
        *why = o->command.empty() ? Usage_text(o->lang, USE_AFTER_COMMAND, opt->name)
                                  : Usage_text(o->lang, USE_NOT_TAKEN, o->command, opt->name);
        return 0;
      }
    }
    // The next argument is taken as the value even when it starts with "-": "--port --json" sets
    // the port to "--json".
    if (opt->kind == OPT_VALUE && !inlineValue) {
      if (i + 1 >= args.size()) {
        *why = Usage_text(o->lang, USE_NEEDS_VALUE, opt->name);
        return 0;
      }
      value = args[++i];
    } else if (opt->kind == OPT_FLAG && inlineValue) {
      *why = Usage_text(o->lang, USE_NO_VALUE, opt->name);
      return 0;
    }
    if (!Take(name, value, o, why)) return 0;
  }
  if (o->command.empty()) {
    *why = Usage_text(o->lang, USE_NO_COMMAND);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (o->command != c.name) continue;
    if (static_cast<int>(files.size()) < c.files) {
      *why = Usage_text(o->lang, USE_NEEDS_FILE, o->command);
      return 0;
    }
    if (static_cast<int>(files.size()) > c.files) {
      *why = Usage_text(o->lang, USE_EXTRA, o->command, files[static_cast<std::size_t>(c.files)]);
      return 0;
    }
  }
  // Only the first file argument is kept, since no command takes more than one.
  if (!files.empty()) o->file = files[0];
  // provision cannot run without an ID list.
  if (o->command == "provision" && o->ids.empty()) {
    *why = Usage_text(o->lang, USE_NEEDS_IDS);
    return 0;
  }
  return 1;
}
