// Command-line options of the KT9M_Sim program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "faults.h"
#include "instrument.h"
#include "net_listener.h"
#include "pty_server.h"
#include "settings.h"

namespace sim {

struct ProgramOptions {
  int com = 200;                        // port number of the Com_Map.txt line
  std::optional<std::string> map_file;  // write the line there; else print it
  std::string settings_file = "KT9M_Setup.ini";
  bool settings_given = false;  // a missing file named by --settings is an error
  CommandValues overrides;      // values given as options win over the settings file
  Config config;
  ServerOptions server;
  std::vector<FaultRule> faults;
  std::optional<uint16_t> rtu_over_tcp;  // listen on 127.0.0.1 at this port (0: a free one)
  std::optional<uint16_t> modbus_tcp;
  uint8_t gateway_exception = kGatewayTargetFailed;
  bool quiet = false;
  bool help = false;
};

// False with the reason on a bad option.
bool ParseOptions(int argc, const char* const argv[], ProgramOptions* options, std::string* error);
std::string Usage(const char* program);

}  // namespace sim
