// Command-line options of the KT9M_Sim program.
#include "options.h"

#include <cstdlib>
#include <functional>

namespace sim {

namespace {
std::optional<long> Integer(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (*end != '\0') return std::nullopt;
  return v;
}

struct Setter {
  const char* name;
  bool takes_value;
  // Returns an empty string when the value was taken, else what is wrong with it.
  std::function<std::string(ProgramOptions&, const std::string&)> apply;
};

std::function<std::string(ProgramOptions&, const std::string&)> IntIn(long lo, long hi, std::function<void(ProgramOptions&, int)> set) {
  return [=](ProgramOptions& o, const std::string& v) -> std::string {
    const auto n = Integer(v);
    if (!n || *n < lo || *n > hi) return "needs a number from " + std::to_string(lo) + " to " + std::to_string(hi);
    set(o, static_cast<int>(*n));
    return {};
  };
}

std::function<std::string(ProgramOptions&, const std::string&)> Word(std::optional<uint16_t> CommandValues::*field) {
  return [=](ProgramOptions& o, const std::string& v) -> std::string {
    const auto w = ParseWord(v);
    if (!w) return "needs a 16-bit value (0x.... or decimal)";
    o.overrides.*field = *w;
    return {};
  };
}

std::function<std::string(ProgramOptions&, const std::string&)> SpecialOf(Special s) {
  return IntIn(1, kChannels, [s](ProgramOptions& o, int ch) { o.config.special[ch - 1] = s; });
}

const std::vector<Setter>& Setters() {
  static const std::vector<Setter> kSetters = {
      {"--com", true, IntIn(1, 256, [](ProgramOptions& o, int v) { o.com = v; })},
      {"--map", true, [](ProgramOptions& o, const std::string& v) { o.map_file = v; return std::string(); }},
      {"--settings", true,
       [](ProgramOptions& o, const std::string& v) {
         o.settings_file = v;
         o.settings_given = true;
         return std::string();
       }},
      {"--initialize-key", true, Word(&CommandValues::initialize_key)},
      {"--scan-entry", true, Word(&CommandValues::scan_entry)},
      {"--scan-exit", true, Word(&CommandValues::scan_exit)},
      {"--firmware", true, IntIn(0, 255, [](ProgramOptions& o, int v) { o.config.firmware = v; })},
      {"--hardware", true, IntIn(0, 255, [](ProgramOptions& o, int v) { o.config.hardware = v; })},
      {"--id", true, IntIn(1, 247, [](ProgramOptions& o, int v) { o.config.link.id = v; })},
      {"--baud-code", true, IntIn(0, kBaudCodes - 1, [](ProgramOptions& o, int v) { o.config.link.baud_code = v; })},
      {"--format-code", true, IntIn(0, kFormatCodes - 1, [](ProgramOptions& o, int v) { o.config.link.format_code = v; })},
      {"--reset-without-reply", false, [](ProgramOptions& o, const std::string&) { o.config.reset_without_reply = true; return std::string(); }},
      {"--open", true, SpecialOf(Special::kOpen)},
      {"--ader", true, SpecialOf(Special::kAder)},
      {"--seed", true, IntIn(0, 0x7FFFFFFF, [](ProgramOptions& o, int v) { o.config.seed = static_cast<uint32_t>(v); })},
      {"--tr-base", true, IntIn(-32768, 32767, [](ProgramOptions& o, int v) { o.config.tr_base_tenths = v; })},
      {"--fault", true,
       [](ProgramOptions& o, const std::string& v) {
         std::string why;
         const auto rule = ParseFaultRule(v, &why);
         if (!rule) return why;
         o.faults.push_back(*rule);
         return std::string();
       }},
      {"--clamp", true,
       [](ProgramOptions& o, const std::string& v) {
         const std::string kForm = "needs ADDRESS=LO..HI, e.g. 0x000C=0..200";
         const size_t eq = v.find('='), dots = v.find("..");
         if (eq == std::string::npos || dots == std::string::npos || dots < eq) return kForm;
         const auto address = Integer(v.substr(0, eq));
         const auto lo = Integer(v.substr(eq + 1, dots - eq - 1)), hi = Integer(v.substr(dots + 2));
         if (!address || *address < 0 || *address > 0xFFFF || !lo || !hi) return kForm;
         if (*lo < -32768 || *hi > 65535 || *lo > *hi || (*lo < 0 && *hi > 32767)) {
           return std::string("needs LO <= HI, both -32768..32767 (signed) or 0..65535");
         }
         o.config.clamps.push_back({static_cast<uint16_t>(*address), static_cast<int>(*lo), static_cast<int>(*hi)});
         return std::string();
       }},
      {"--no-pacing", false, [](ProgramOptions& o, const std::string&) { o.server.pace_replies = false; return std::string(); }},
      {"--echo", false, [](ProgramOptions& o, const std::string&) { o.server.echo = true; return std::string(); }},
      {"--rtu-over-tcp", true, IntIn(0, 65535, [](ProgramOptions& o, int v) { o.rtu_over_tcp = static_cast<uint16_t>(v); })},
      {"--modbus-tcp", true, IntIn(0, 65535, [](ProgramOptions& o, int v) { o.modbus_tcp = static_cast<uint16_t>(v); })},
      {"--gateway-exception", true,
       [](ProgramOptions& o, const std::string& v) {
         const auto n = Integer(v);
         if (!n || (*n != kGatewayPathUnavailable && *n != kGatewayTargetFailed))
           return std::string("needs 10 (gateway path unavailable) or 11 (gateway target device failed to respond)");
         o.gateway_exception = static_cast<uint8_t>(*n);
         return std::string();
       }},
      {"--quiet", false, [](ProgramOptions& o, const std::string&) { o.quiet = true; return std::string(); }},
      {"--help", false, [](ProgramOptions& o, const std::string&) { o.help = true; return std::string(); }},
  };
  return kSetters;
}
}  // namespace

bool ParseOptions(int argc, const char* const argv[], ProgramOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    if (arg == "-h") arg = "--help";
    bool inline_value = false;
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inline_value = true;
    }
    const Setter* setter = nullptr;
    for (const auto& s : Setters())
      if (arg == s.name) setter = &s;
    if (!setter) {
      *error = "unknown option " + arg;
      return false;
    }
    if (setter->takes_value && !inline_value) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (const std::string why = setter->apply(*options, value); !why.empty()) {
      *error = arg + " " + value + ": " + why;
      return false;
    }
  }
  return true;
}

std::string Usage(const char* program) {
  return std::string("Usage: ") + program + R"( [options]
The KT9M instrument on a pseudo-terminal. Programs open it as COM<n> through Com_Map.txt.
It can be reached over TCP on this machine too (--rtu-over-tcp, --modbus-tcp).

  --com N               port number for the Com_Map.txt line (default 200)
  --map FILE            write "COM<N> <device>" into FILE, replacing that port's old line;
                        without it the line is printed
  --settings FILE       installation settings with [instrument] initialize_key, scan_entry,
                        scan_exit (default KT9M_Setup.ini in the working folder)
  --initialize-key V    --scan-entry V    --scan-exit V
                        command values (0x.... or decimal); override the settings file
  --firmware V          firmware version, low byte of 0x1F00 (default 5)
  --hardware V          hardware code, high byte of 0x1F00 (default 0x61, a KT9M)
  --id N                device ID (default 1)
  --baud-code N         0 9600, 1 19200, 2 38400, 3 57600, 4 115200 (default 0)
  --format-code N       0 8N1, 1 8N2, 2 8O1, 3 8E1 (default 0)
  --reset-without-reply the initialize command restarts the instrument before it replies
  --open CH, --ader CH  channel CH reads OPEN (32767) or ADER (32766); repeatable
  --seed N              phases of the moving PVs (default 1)
  --tr-base T           Tr before its offset, tenths of a degree (default 253)
  --fault RULE          KIND[=VALUE][@ADDRESS][/FUNCTION][*TIMES]; repeatable. KIND is no-reply,
                        crc-low, crc-high, exception=CODE, short=BYTES, byte-count=N, echo=VALUE,
                        delay=MS, garbage=BYTES, unplugged, reply-id=ID, reply-fc=CODE, split=MS (the
                        reply in two halves, MS apart), trail=BYTES (noise after the reply) or
                        transaction-id (a Modbus TCP reply carries the transaction id before the
                        request's). Without @ or * it hits the next request; with @ every request
                        at that start address (or TIMES of them).
                        Example: --fault exception=2@0x002C*1
  --clamp A=LO..HI      the firmware keeps register A within LO..HI: a write outside it is answered
                        as taken and stored as the nearest end (LO below 0: a signed register);
                        repeatable. Example: --clamp 0x000C=0..200
  --no-pacing           reply at once instead of after the wire time of request and reply
  --echo                return every request byte before the reply, as a half-duplex RS-485
                        adapter without echo suppression does
  --rtu-over-tcp PORT   also listen on 127.0.0.1:PORT (0: a free port) as a serial device server
                        in raw TCP mode: Modbus RTU frames (with CRC) over TCP, answered as on
                        the terminal but at any line settings (the server's serial side is set
                        to the instrument's). One connection at a time, as such a server serves:
                        a second one is closed at once. --echo applies here too.
  --modbus-tcp PORT     also listen on 127.0.0.1:PORT (0: a free port) as a Modbus TCP gateway with
                        the instrument behind it: MBAP header, no CRC, the unit identifier is the
                        device ID, the transaction identifier comes back as it was sent. A request
                        nobody answers gets exception 11 (gateway target device failed to
                        respond) at once, as does a reply that fails its CRC on the serial side;
                        unit 0 is a broadcast (no reply). A protocol identifier other than 0 or a
                        length outside 2 to 254 closes the connection. Up to 16 clients at once,
                        their requests one at a time.
  --gateway-exception C 11 (default): as above. 10: a unit other than the instrument's ID gets
                        exception 10 (gateway path unavailable) at once, without reaching it.
  --quiet               do not print the requests

Each listener prints "rtu-over-tcp 127.0.0.1:PORT" or "modbus-tcp 127.0.0.1:PORT" after the
port's line. --map writes the terminal's line only; a Com_Map.txt line such as
"COM300 rtu-over-tcp://127.0.0.1:PORT" or "COM301 modbus-tcp://127.0.0.1:PORT" is written by hand.
)";
}

}  // namespace sim
