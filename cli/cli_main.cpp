// kt9m-cli (KT9M_Cli): the configurator's work as a command with exit statuses and JSON output,
// without a display, in the same working folder and with the same files as KT9M.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "globals.h"
#include "kt9m_version.h"
#include "util.h"

namespace {

struct Command_entry {
  const char* name;
  int (*run)(const Cli_options&);
};
constexpr Command_entry kCommands[] = {
    {"identify", Cli_identify}, {"read", Cli_read},     {"compare", Cli_compare},     {"write", Cli_write},
    {"monitor", Cli_monitor},   {"survey", Cli_survey}, {"provision", Cli_provision},
};

int Language_of_environment(void) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::strncmp(value, "zh", 2) == 0 ? 1 : 0;
  }
  return 0;
}

// A file named on the command line is the caller's, relative to where the caller stands, even
// when the program then works in the configurator's working folder.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  if (Version_option_answered(argc, argv, "KT9M_Cli")) return 0;
  Cli_options o;
  o.lang = Language_of_environment();
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i + 1 < args.size(); i++)
    if (args[i] == "--lang") o.lang = args[i + 1] == "zh" ? 1 : 0;
  std::string why;
  const int parsed = Cli_parse(args, &o, &why);
  if (parsed == 2) {
    std::fputs(Cli_usage(o.lang).c_str(), stdout);
    return CLI_DONE;
  }
  if (parsed == 0) {
    std::fprintf(stderr, "kt9m-cli: %s\n%s", why.c_str(), Cli_usage(o.lang).c_str());
    return CLI_USAGE;
  }
  gvLang = o.lang;
  o.file = Absolute(o.file);
  if (o.port.find('/') != std::string::npos && o.port.find("://") == std::string::npos) o.port = Absolute(o.port);
  if (!o.workdir.empty() && chdir(o.workdir.c_str()) != 0) {
    static constexpr Lang_text kNoWorkdir{{"kt9m-cli: --workdir %s: %s\n", "kt9m-cli：--workdir %s：%s\n"}};
    std::fprintf(stderr, kNoWorkdir.in(o.lang), o.workdir.c_str(), std::strerror(errno));
    return CLI_USAGE;
  }
  // Nothing may reach the instrument before the answer that write would need is known to come.
  if (o.command == "write" || o.command == "provision") {
    if (const int refused = Cli_write_refused_without_terminal(o); refused != CLI_DONE) return refused;
  }
  int code = Cli_start(o);
  if (code == CLI_DONE) code = Cli_open_link(o);
  if (code == CLI_DONE) {
    for (const Command_entry& c : kCommands)
      if (o.command == c.name) code = c.run(o);
  }
  Cli_finish();
  return code;
}
