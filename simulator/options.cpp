// Command-line options of the KT9M_Sim program.
#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace sim {

namespace {
// Parses the whole string as a long with base 0: "12" is decimal, "0x1F" is 31 and "010" is octal
// 8. An empty string gives nullopt.
std::optional<long> Integer(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 0);
  // The end pointer must reach the terminator, so a partly numeric value such as "12a" is refused
  // rather than cut short to 12.
  if (*end != '\0') return std::nullopt;
  return v;
}

// One row of the option table. `name` is compared exactly with the argument once any "=value" is
// cut off, and `takes_value` says whether a value is read inline or from the next argument.
// `apply` both checks and stores that value.
struct Setter {
  const char* name;
  bool takes_value;
  // Returns an empty string when the value was taken, else what is wrong with it.
  std::function<std::string(ProgramOptions&, const std::string&)> apply;
  bool per_id = false;  // sets one instrument: takes an ID: prefix
};

// Inclusive range of device IDs, used by --ids and by the ID: prefix of per-instrument options.
constexpr int kMinId = 1;
constexpr int kMaxId = 247;

// "1,2,7", "1-5,7": device IDs in the order given.
std::string AddIds(ProgramOptions& o, const std::string& v) {
  // Each comma-separated item is one ID or a LO-HI range, appended to o.ids in order, so "1-3,7"
  // gives 1,2,3,7; repeated --ids options add to the same list. An empty item, as in "1,,2" or a
  // trailing comma, fails Integer and gets the plain form message.
  const std::string kForm = "needs device IDs 1 to 247, e.g. 1,2,7 or 1-5,7";
  size_t start = 0;
  for (;;) {
    const size_t comma = v.find(',', start);
    const std::string item = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // The dash search starts at index 1 so that a leading minus sign stays part of the number:
    // "-3" becomes lo -3 and is refused by the range check.
    const size_t dash = item.find('-', 1);
    const auto lo = Integer(item.substr(0, dash));
    // Without a dash the item is a single ID, with lo and hi equal.
    const auto hi = dash == std::string::npos ? lo : Integer(item.substr(dash + 1));
    if (!lo || !hi) return kForm;
    // lo above hi, as in "5-2", is refused rather than taken as an empty range.
    if (*lo < kMinId || *hi > kMaxId || *lo > *hi) return "\"" + item + "\": " + kForm;
    for (long id = *lo; id <= *hi; ++id) {
      // Checked before each push, so an ID repeated within one option ("1-3,2") or across two
      // --ids options is refused at its second appearance.
      if (std::find(o.ids.begin(), o.ids.end(), id) != o.ids.end()) return "device ID " + std::to_string(id) + " given twice";
      o.ids.push_back(static_cast<int>(id));
    }
    // The last item has no comma after it; the empty string is the success value every setter
    // returns.
    if (comma == std::string::npos) return {};
    start = comma + 1;
  }
}

// "2:0x62": the device ID before the colon, when there is one.
std::optional<std::pair<long, std::string>> SplitId(const std::string& v) {
  // Only digits between the start and the first colon make a prefix, so "2:0x62" gives (2,
  // "0x62"). ":5", "0x62" and "a:b" give nullopt, and the whole value then applies to every
  // instrument.
  const size_t colon = v.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  for (size_t i = 0; i < colon; ++i)
    if (v[i] < '0' || v[i] > '9') return std::nullopt;
  // The digits are already checked, so base-10 strtol consumes them all. A number too large for
  // long is clamped by strtol and then refused by the caller's 1 to 247 check.
  return std::make_pair(std::strtol(v.substr(0, colon).c_str(), nullptr, 10), v.substr(colon + 1));
}

// Joins IDs with commas for error messages: {1,2,7} gives "1,2,7", and an empty list gives an
// empty string.
std::string IdList(const std::vector<int>& ids) {
  std::string out;
  for (int id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

// Builds a setter that accepts only an integer in the inclusive range lo..hi and passes it to
// `set` as an int. The bounds and `set` are captured by value in the returned function. For --com
// 0 the message is "needs a number from 1 to 256".
std::function<std::string(ProgramOptions&, const std::string&)> IntIn(long lo, long hi, std::function<void(ProgramOptions&, int)> set) {
  return [=](ProgramOptions& o, const std::string& v) -> std::string {
    const auto n = Integer(v);
    if (!n || *n < lo || *n > hi) return "needs a number from " + std::to_string(lo) + " to " + std::to_string(hi);
    set(o, static_cast<int>(*n));
    return {};
  };
}

// Builds a setter for one optional command value of `overrides`, chosen by the member pointer. A
// value ParseWord refuses leaves the field as it was.
std::function<std::string(ProgramOptions&, const std::string&)> Word(std::optional<uint16_t> CommandValues::*field) {
  return [=](ProgramOptions& o, const std::string& v) -> std::string {
    const auto w = ParseWord(v);
    if (!w) return "needs a 16-bit value (0x.... or decimal)";
    o.overrides.*field = *w;
    return {};
  };
}

// Channel numbers are 1-based on the command line and 0-based in config.special, so "--open 3"
// marks special[2]. A later --open or --ader for the same channel replaces the earlier kind.
std::function<std::string(ProgramOptions&, const std::string&)> SpecialOf(Special s) {
  return IntIn(1, kChannels, [s](ProgramOptions& o, int ch) { o.config.special[ch - 1] = s; });
}

// Built once, on the first call, as a function-local static; Find, and through it ParseOptions and
// Instruments, all read this one table. Rows whose fourth field is true accept an ID: prefix.
const std::vector<Setter>& Setters() {
  static const std::vector<Setter> kSetters = {
      {"--com", true, IntIn(1, 256, [](ProgramOptions& o, int v) { o.com = v; })},
      {"--map", true, [](ProgramOptions& o, const std::string& v) { o.map_file = v; return std::string(); }},
      {"--settings", true,
       [](ProgramOptions& o, const std::string& v) {
         // The flag is kept apart from the name because the default name is a file name too; only
         // the flag tells that one was chosen.
         o.settings_file = v;
         o.settings_given = true;
         return std::string();
       }},
      {"--initialize-key", true, Word(&CommandValues::initialize_key)},
      {"--scan-entry", true, Word(&CommandValues::scan_entry)},
      {"--scan-exit", true, Word(&CommandValues::scan_exit)},
      {"--firmware", true, IntIn(0, 255, [](ProgramOptions& o, int v) { o.config.firmware = v; }), true},
      {"--hardware", true, IntIn(0, 255, [](ProgramOptions& o, int v) { o.config.hardware = v; }), true},
      {"--id", true, IntIn(1, 247, [](ProgramOptions& o, int v) {
         // id_given is compared with --ids only after every option is read, since the two may come
         // in either order.
         o.config.link.id = v;
         o.id_given = true;
       })},
      {"--ids", true, AddIds},
      {"--turnaround-ms", true, IntIn(0, 60000, [](ProgramOptions& o, int v) { o.config.turnaround_ms = v; }), true},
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
         // `why` receives ParseFaultRule's reason and becomes the setter's message when no rule
         // comes back. Each --fault adds one more rule.
         const auto rule = ParseFaultRule(v, &why);
         if (!rule) return why;
         o.faults.push_back(*rule);
         return std::string();
       },
       true},
      {"--clamp", true,
       [](ProgramOptions& o, const std::string& v) {
         const std::string kForm = "needs ADDRESS=LO..HI, e.g. 0x000C=0..200";
         // Both separators must be present, with "=" before "..". In "0x000C=0..200" eq is 6 and
         // dots is 8, giving address "0x000C" (12), lo "0" and hi "200".
         const size_t eq = v.find('='), dots = v.find("..");
         if (eq == std::string::npos || dots == std::string::npos || dots < eq) return kForm;
         const auto address = Integer(v.substr(0, eq));
         const auto lo = Integer(v.substr(eq + 1, dots - eq - 1)), hi = Integer(v.substr(dots + 2));
         if (!address || *address < 0 || *address > 0xFFFF || !lo || !hi) return kForm;
         // The limits allow a signed range within -32768..32767 or an unsigned one within
         // 0..65535, not a mix: "0x10=-5..40000" is refused because lo is negative while hi is
         // beyond 32767.
         if (*lo < -32768 || *hi > 65535 || *lo > *hi || (*lo < 0 && *hi > 32767)) {
           return std::string("needs LO <= HI, both -32768..32767 (signed) or 0..65535");
         }
         // Clamps accumulate in option order; Instruments later puts an instrument's own clamps
         // before these.
         o.config.clamps.push_back({static_cast<uint16_t>(*address), static_cast<int>(*lo), static_cast<int>(*hi)});
         return std::string();
       },
       true},
      {"--no-pacing", false, [](ProgramOptions& o, const std::string&) { o.server.pace_replies = false; return std::string(); }},
      {"--echo", false, [](ProgramOptions& o, const std::string&) { o.server.echo = true; return std::string(); }},
      {"--rtu-over-tcp", true, IntIn(0, 65535, [](ProgramOptions& o, int v) { o.rtu_over_tcp = static_cast<uint16_t>(v); })},
      {"--modbus-tcp", true, IntIn(0, 65535, [](ProgramOptions& o, int v) { o.modbus_tcp = static_cast<uint16_t>(v); })},
      {"--gateway-exception", true,
       [](ProgramOptions& o, const std::string& v) {
         const auto n = Integer(v);
         // Integer uses base 0, so 10, 0x0A and 012 all select path unavailable; any code other
         // than 10 or 11 is refused.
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

// Linear search by exact name, returning nullptr for an unknown option. Instruments relies on it
// finding every name ParseOptions stored.
const Setter* Find(const std::string& name) {
  for (const auto& s : Setters())
    if (name == s.name) return &s;
  return nullptr;
}
}  // namespace

// Reads argv from index 1 on and applies each option in order into *options, so a later scalar
// option overrides an earlier one. The caller's values in *options stay wherever no option touches
// them. Stops at the first bad option with *error set.
bool ParseOptions(int argc, const char* const argv[], ProgramOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    // "-h" is the only short name, rewritten before the lookup.
    if (arg == "-h") arg = "--help";
    bool inline_value = false;
    // Only arguments starting with "--" may carry "=value", and the cut is at the first '=':
    // "--map=a=b" sets the map file to "a=b".
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inline_value = true;
    }
    const Setter* setter = Find(arg);
    if (!setter) {
      *error = "unknown option " + arg;
      return false;
    }
    // The next argument is taken as the value whatever it looks like, so "--map --quiet" names a
    // map file "--quiet".
    if (setter->takes_value && !inline_value) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    // A per-instrument option whose value has a numeric ID: prefix is held back. Without a prefix,
    // and for every other option, the setter is applied at once.
    if (const auto prefixed = setter->per_id ? SplitId(value) : std::nullopt) {
      // Checked now, applied to that instrument once every option is in (--ids may come later).
      const auto& [id, rest] = *prefixed;
      std::string why;
      if (id < kMinId || id > kMaxId) {
        why = "device ID " + std::to_string(id) + " outside 1 to 247";
      } else {
        // The value is applied to a throwaway ProgramOptions only to check it, so a bad value
        // fails here while *options is untouched. For example, "--hardware 2:0x62" checks 0x62
        // against 0..255 and then records {2, "--hardware", "0x62"}.
        ProgramOptions trial;
        why = setter->apply(trial, rest);
      }
      if (!why.empty()) {
        *error = arg + " " + value + ": " + why;
        return false;
      }
      // arg is already free of any inline "=value", so Instruments can pass the plain option name
      // to Find.
      options->own.push_back({static_cast<int>(id), arg, rest});
    } else if (const std::string why = setter->apply(*options, value); !why.empty()) {
      *error = arg + " " + value + ": " + why;
      return false;
    }
  }
  // Checked after the loop, since --id and --ids may come in either order.
  if (options->id_given && !options->ids.empty()) {
    *error = "--id and --ids cannot be combined: --ids gives the device ID of every instrument on the line";
    return false;
  }
  // Every held-back option must name an instrument on the line: one of --ids, or else the single
  // instrument's ID, which --id may set anywhere on the command line. With --id 3 --fault
  // 1:no-reply, the message says the one instrument is device ID 3.
  for (const auto& own : options->own) {
    const std::vector<int> ids = options->ids.empty() ? std::vector<int>{options->config.link.id} : options->ids;
    if (std::find(ids.begin(), ids.end(), own.id) != ids.end()) continue;
    *error = own.option + " " + std::to_string(own.id) + ":" + own.value + ": no instrument with device ID " +
             std::to_string(own.id) + " on the line (" +
             (options->ids.empty() ? "the one instrument is device ID " + IdList(ids) + "; --ids puts several on it"
                                   : "--ids " + IdList(ids)) +
             ")";
    return false;
  }
  return true;
}

std::vector<InstrumentSetup> Instruments(const ProgramOptions& options) {
  // Without --ids there is one instrument, at config.link.id.
  const std::vector<int> ids = options.ids.empty() ? std::vector<int>{options.config.link.id} : options.ids;
  std::vector<InstrumentSetup> out;
  for (int id : ids) {
    // A fresh ProgramOptions per instrument starts with no faults, so each setup's `faults` holds
    // only its own rules; the line's rules stay in options.faults.
    ProgramOptions one;
    one.config = options.config;
    one.config.link.id = id;
    // Its own clamps first: the first clamp of a register is the one the instrument keeps.
    one.config.clamps.clear();
    // Own options go back through the same setters in command-line order, so for a scalar setting
    // the last one given for that ID wins. Their results are not checked again, since ParseOptions
    // already tried each value.
    for (const auto& own : options.own)
      if (own.id == id) Find(own.option)->apply(one, own.value);
    // With --ids 1,2 --clamp 0x40=0..10 --clamp 1:0x40=0..100, instrument 1 gets the clamps 0..100
    // then 0..10 for 0x40, and instrument 2 gets only 0..10.
    one.config.clamps.insert(one.config.clamps.end(), options.config.clamps.begin(), options.config.clamps.end());
    // Moved out of `one`, which is built anew on the next turn.
    out.push_back({std::move(one.config), std::move(one.faults)});
  }
  return out;
}

// The program name is spliced into the first line; the rest is a raw string literal, printed
// exactly as laid out.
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
  --firmware [ID:]V     firmware version, low byte of 0x1F00 (default 5)
  --hardware [ID:]V     hardware code, high byte of 0x1F00 (default 0x61, a KT9M)
  --id N                device ID (default 1)
  --ids LIST            several instruments on the one line, as on an RS-485 bus, at these device
                        IDs (1 to 247), e.g. 1,2,7 or 1-5,7; instead of --id. Each has its own
                        registers; a request to an ID none holds stays unanswered; a broadcast
                        (ID 0) is carried out by all and answered by none
  --turnaround-ms [ID:]MS
                        the instrument starts its reply MS milliseconds after the request's end
                        (default 0); with it the reply's first byte arrives on its own before the
                        rest, as on a real line
  --baud-code N         0 9600, 1 19200, 2 38400, 3 57600, 4 115200 (default 0)
  --format-code N       0 8N1, 1 8N2, 2 8O1, 3 8E1 (default 0)
  --reset-without-reply the initialize command restarts the instrument before it replies
  --open CH, --ader CH  channel CH reads OPEN (32767) or ADER (32766); repeatable
  --seed N              phases of the moving PVs (default 1)
  --tr-base T           Tr before its offset, tenths of a degree (default 253)
  --fault [ID:]RULE     KIND[=VALUE][@ADDRESS][/FUNCTION][*TIMES][+AFTER]; repeatable. KIND is
                        no-reply, crc-low, crc-high, exception=CODE, short=BYTES, byte-count=N,
                        echo=VALUE, delay=MS, garbage=BYTES, unplugged, reply-id=ID, reply-fc=CODE,
                        split=MS (the reply in two halves, MS apart), trail=BYTES (noise after the
                        reply) or transaction-id (a Modbus TCP reply carries the transaction id
                        before the request's). Without @, /, * or + it hits the next request; with @ every
                        request at that start address (or TIMES of them); +AFTER lets the first
                        AFTER matching requests through, then hits every one (or TIMES of them).
                        Without ID: the line's fault, for a request to any instrument; with ID:
                        only requests to that instrument, looked at after the line's.
                        Examples: --fault exception=2@0x002C*1, --fault 7:unplugged+20 (ID 7
                        answers 20 requests, then never again)
  --clamp [ID:]A=LO..HI the firmware keeps register A within LO..HI: a write outside it is answered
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
  --gateway-exception C 11 (default): as above. 10: a unit no instrument on the line answers at
                        gets exception 10 (gateway path unavailable) at once, without reaching it.
  --quiet               do not print the requests

An option marked [ID:] applies to every instrument; with an ID: prefix it applies to the instrument
at that device ID only, over the same option without one, e.g. --ids 1,2,7 --hardware 2:0x62
--firmware 7:4 --fault 7:no-reply --clamp 1:0x0040=0..100 --turnaround-ms 20 --turnaround-ms 7:50.
An ID that is not on the line (--ids, or --id for the one instrument) is refused.

Each listener prints "rtu-over-tcp 127.0.0.1:PORT" or "modbus-tcp 127.0.0.1:PORT" after the
port's line. --map writes the terminal's line only; a Com_Map.txt line such as
"COM300 rtu-over-tcp://127.0.0.1:PORT" or "COM301 modbus-tcp://127.0.0.1:PORT" is written by hand.
)";
}

}  // namespace sim
