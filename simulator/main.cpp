// KT9M_Sim: the instrument on a pseudo-terminal (and, when asked, on TCP listeners of this
// machine), for trying the programs without hardware.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <vector>

#include "options.h"
#include "settings.h"
#include "simulator.h"
#include "util.h"

// Parses options, settles the command values, builds one instrument or a bus of them, starts any
// network listeners, announces the device path, then waits for a stop signal before tearing down.
int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  // Line-buffered, so each status line appears at once even when stdout is a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  sim::ProgramOptions options;
  std::string error;
  // Bad options exit with 2 and the usage text; help exits 0 before anything is set up.
  if (!sim::ParseOptions(argc, argv, &options, &error)) {
    std::cerr << "KT9M_Sim: " << error << "\n" << sim::Usage(argv[0]);
    return 2;
  }
  if (options.help) {
    std::cout << sim::Usage(argv[0]);
    return 0;
  }

  sim::CommandValues values;
  // A settings file that fails to load is fatal only when it was named explicitly; otherwise the
  // program goes on, and values given as options below can still fill the gaps.
  if (!sim::LoadCommandValues(options.settings_file, &values, &error)) {
    if (options.settings_given) {
      std::cerr << "KT9M_Sim: " << error << "\n";
      return 2;
    }
    std::cerr << "KT9M_Sim: " << error << "; commands without a value given as an option will be refused\n";
  }
  // Each option given on the command line wins over the file's value, one command at a time.
  if (options.overrides.initialize_key) values.initialize_key = options.overrides.initialize_key;
  if (options.overrides.scan_entry) values.scan_entry = options.overrides.scan_entry;
  if (options.overrides.scan_exit) values.scan_exit = options.overrides.scan_exit;
  // Stored in options.config before Instruments(options) is called, so the setups it returns are
  // built from options that already hold these values.
  options.config.initialize_key = values.initialize_key;
  options.config.scan_entry = values.scan_entry;
  options.config.scan_exit = values.scan_exit;
  const std::vector<sim::InstrumentSetup> instruments = sim::Instruments(options);

  // Block the stop signals before the server thread starts, so only sigwait below sees them. A
  // closed terminal (SIGHUP) ends the simulator too, and must not leave its line in the map.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::unique_ptr<sim::Simulator> simulator;
  try {
    // Without IDs a single instrument from the first setup; with IDs, one Config per setup shares
    // the line. A constructor exception exits with 1.
    if (options.ids.empty()) {
      simulator = std::make_unique<sim::Simulator>(instruments.front().config, options.server);
    } else {
      std::vector<sim::Config> bus;
      for (const auto& one : instruments) bus.push_back(one.config);
      simulator = std::make_unique<sim::Simulator>(bus, options.server);
    }
  } catch (const std::exception& e) {
    std::cerr << "KT9M_Sim: " << e.what() << "\n";
    return 1;
  }
  // Rules given globally go to the default fault set; each setup's own rules go to the set of its
  // link ID.
  for (const auto& rule : options.faults) simulator->faults().Add(rule);
  for (const auto& one : instruments)
    for (const auto& rule : one.faults) simulator->faults(one.config.link.id).Add(rule);
  // With quiet, no printer is set and the device's lines are not shown.
  if (!options.quiet) simulator->device().SetPrinter([](const std::string& line) { std::printf("%s\n", line.c_str()); });
  // The listeners before the map: a port that cannot be had ends the program with nothing written.
  try {
    if (options.rtu_over_tcp) simulator->ListenRtuOverTcp(*options.rtu_over_tcp);
    if (options.modbus_tcp) simulator->ListenModbusTcp(*options.modbus_tcp, options.gateway_exception);
  } catch (const std::exception& e) {
    std::cerr << "KT9M_Sim: " << e.what() << "\n";
    return 1;
  }

  const std::string device = simulator->SlavePath();  // a copy: it outlives the simulator
  // With a map file the line is written now and removed at exit; without one it is only printed.
  if (options.map_file) {
    if (!sim::WriteComMapLine(*options.map_file, options.com, device, &error)) {
      std::cerr << "KT9M_Sim: " << error << "\n";
      return 1;
    }
    std::printf("KT9M_Sim: %s written to %s\n", sim::ComMapLine(options.com, device).c_str(), options.map_file->c_str());
  } else {
    std::printf("%s\n", sim::ComMapLine(options.com, device).c_str());
  }
  // Only listeners that were started are non-null and get a line.
  for (const sim::NetListener* listener : {simulator->RtuOverTcp(), simulator->ModbusTcp()})
    if (listener) std::printf("%s %s\n", sim::SchemeOf(listener->protocol()), listener->Address().c_str());
  if (options.ids.empty()) {
    const sim::Config c = simulator->instrument().GetConfig();
    std::printf("KT9M_Sim: hardware 0x%02X firmware %d, %s; Ctrl-C ends\n", c.hardware, c.firmware,
                sim::Describe(simulator->instrument().OwnLink()).c_str());
  } else {
    for (int id : simulator->Ids()) {
      const sim::Config c = simulator->instrument(id).GetConfig();
      std::printf("KT9M_Sim: hardware 0x%02X firmware %d, %s", c.hardware, c.firmware,
                  sim::Describe(simulator->instrument(id).OwnLink()).c_str());
      if (c.turnaround_ms > 0) std::printf(", turnaround %d ms", c.turnaround_ms);
      std::printf("\n");
    }
    std::printf("KT9M_Sim: %zu instruments on the line; Ctrl-C ends\n", simulator->Ids().size());
  }

  int signal = 0;
  // Blocks until SIGINT, SIGTERM or SIGHUP; which one arrived is not used.
  sigwait(&stop, &signal);
  // The simulator is destroyed first, so the map line is removed only after the device has
  // stopped; a failed removal is reported but the exit status stays 0.
  simulator.reset();
  if (options.map_file && !sim::RemoveComMapLine(*options.map_file, options.com, device, &error))
    std::cerr << "KT9M_Sim: " << error << "\n";
  std::printf("KT9M_Sim: stopped\n");
  return 0;
}
