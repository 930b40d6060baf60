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
  Config config;                // every instrument's settings (options without an ID: prefix)
  ServerOptions server;
  std::vector<FaultRule> faults;  // the line's faults: whatever instrument a request is for
  // --ids: the device IDs of the instruments on the line, in the order given; empty: the one
  // instrument of `config`.
  std::vector<int> ids;
  bool id_given = false;  // --id, which --ids replaces
  // An option given with an ID: prefix ("--hardware 2:0x62"), for that instrument only; it is
  // applied over the options without one.
  struct Own {
    int id;
    std::string option;  // "--hardware"
    std::string value;   // "0x62"
  };
  std::vector<Own> own;
  std::optional<uint16_t> rtu_over_tcp;  // listen on 127.0.0.1 at this port (0: a free one)
  std::optional<uint16_t> modbus_tcp;
  uint8_t gateway_exception = kGatewayTargetFailed;
  bool quiet = false;
  bool help = false;
};

// False with the reason on a bad option.
bool ParseOptions(int argc, const char* const argv[], ProgramOptions* options, std::string* error);

// One instrument as the options make it: its settings, and the faults of its own.
struct InstrumentSetup {
  Config config;
  std::vector<FaultRule> faults;
};
// The instruments on the line, in the order of --ids (the one instrument without it), each with
// its ID: options applied over the others. For options ParseOptions took.
std::vector<InstrumentSetup> Instruments(const ProgramOptions& options);
std::string Usage(const char* program);

}  // namespace sim
