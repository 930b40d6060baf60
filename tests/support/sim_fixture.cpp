// Shared test fixture: the instrument simulator in-process on a real pseudo-terminal, reached as
// COM<port> through Com_Map.txt in a fresh temporary working folder.
#include "sim_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "rs232.h"

namespace kt9m_test {

// KT9M_SHIPPED_SETUP_INI is a path fixed at build time; a load failure throws with the loader's
// message.
sim::CommandValues ShippedCommandValues() {
  sim::CommandValues values;
  std::string error;
  if (!sim::LoadCommandValues(KT9M_SHIPPED_SETUP_INI, &values, &error)) throw std::runtime_error(error);
  return values;
}

sim::Config DefaultConfig() {
  const sim::CommandValues values = ShippedCommandValues();
  sim::Config config;
  // Only the three command values come from the shipped file; every other field keeps
  // sim::Config's defaults.
  config.initialize_key = values.initialize_key;
  config.scan_entry = values.scan_entry;
  config.scan_exit = values.scan_exit;
  return config;
}

SimSession::SimSession(SessionOptions options)
    : port_(options.port), carry_parity_(options.carry_parity), previous_dir_(std::filesystem::current_path()) {
  // mkdtemp replaces the six X's in place, so afterwards `pattern` holds the name of the folder it
  // created.
  std::string pattern = (std::filesystem::temp_directory_path() / "kt9m-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder: " + pattern);
  folder_ = pattern;
  // The slave path is known only once the simulator exists, but the parity callback must be handed
  // to it before that. The shared string lets the lambda read the path filled in below.
  auto slave = std::make_shared<std::string>();
  if (carry_parity_) {
    rs232::testing::RecordLineParity(true);
    options.server.parity_of_line = [slave]() -> std::optional<sim::Parity> {
      // Any parity value outside the three known ones yields nullopt.
      switch (rs232::testing::LineParity(*slave)) {
        case PARITY_NONE: return sim::Parity::kNone;
        case PARITY_ODD: return sim::Parity::kOdd;
        case PARITY_EVEN: return sim::Parity::kEven;
        default: return std::nullopt;
      }
    };
  }
  // A non-empty `bus` takes priority over `config`.
  simulator_ = options.bus.empty() ? std::make_unique<sim::Simulator>(options.config, options.server)
                                    : std::make_unique<sim::Simulator>(options.bus, options.server);
  *slave = simulator_->SlavePath();
  std::string error;
  if (!sim::WriteComMapLine((folder_ / "Com_Map.txt").string(), port_, simulator_->SlavePath(), &error))
    throw std::runtime_error(error);
  // The working folder changes only after every earlier step has succeeded.
  std::filesystem::current_path(folder_);
}

SimSession::~SimSession() {
  // The simulator is destroyed first, so the parity callback it holds can no longer run once
  // recording is switched off.
  simulator_.reset();
  if (carry_parity_) rs232::testing::RecordLineParity(false);
  // Every filesystem call below uses its error_code overload. Cleanup therefore never throws from
  // the destructor, and a failing step still lets the later ones run.
  std::error_code ec;
  std::filesystem::current_path(previous_dir_, ec);
  // A test may leave read-only folders behind; make them removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec); !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  // The iterator visits only entries inside the folder, so the folder's own permissions are set
  // here.
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(folder_, ec);
}

void SimSession::MapPort(int com, const std::string& address) const {
  std::string error;
  // This is the same call the constructor makes for the session's own port, so several COM lines
  // can sit in one map file.
  if (!sim::WriteComMapLine((folder_ / "Com_Map.txt").string(), com, address, &error)) throw std::runtime_error(error);
}

void SimSession::WriteSetupIni(const std::string& more) const {
  // The values come from the running instrument's config, so changes made through Options() show
  // up in the file.
  const sim::Config c = simulator_->instrument().GetConfig();
  std::ofstream out(folder_ / "KT9M_Setup.ini", std::ios::trunc);
  out << "[instrument]\n";
  char line[64];
  // Each key is written only when set, as four uppercase hex digits; for example 0xA5 becomes
  // "0x00A5". The comma operator appends the formatted line in the same statement.
  if (c.initialize_key) std::snprintf(line, sizeof line, "initialize_key = 0x%04X\n", *c.initialize_key), out << line;
  if (c.scan_entry) std::snprintf(line, sizeof line, "scan_entry = 0x%04X\n", *c.scan_entry), out << line;
  if (c.scan_exit) std::snprintf(line, sizeof line, "scan_exit = 0x%04X\n", *c.scan_exit), out << line;
  out << more;
}

}  // namespace kt9m_test
