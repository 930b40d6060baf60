// Port numbers to device paths and back: the working folder's Com_Map.txt, then the usual names.
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "input_file.h"

#include "rs232.h"
#include "rs232_internal.h"

namespace rs232 {
namespace {

constexpr const char* kMapFile = "Com_Map.txt";
constexpr std::size_t kMaxMapBytes = 1 << 20;  // 256 ports take a few kilobytes

std::string& MapProblem() {
  thread_local std::string reason;
  return reason;
}

struct MapEntry {
  int port;
  std::string path;
};

// Entries of this process only (a device or address given on a command line): they come before
// the file's, so they win, and the user's Com_Map.txt is never written for them.
std::vector<MapEntry>& ProcessEntries() {
  static std::vector<MapEntry> entries;
  return entries;
}

// The conventional numbering: each family of device names takes a fixed block of numbers, so a
// USB adapter keeps its number whatever on-board ports the machine has.
struct DeviceFamily {
  std::string_view prefix;
  int firstPort;
  int count;
};
constexpr std::array<DeviceFamily, 3> kFamilies{{
    {"/dev/ttyS", 1, 32},
    {"/dev/ttyUSB", 33, 32},
    {"/dev/ttyACM", 65, detail::kLastPort - 65 + 1},
}};

std::string_view Trim(std::string_view s) {
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Parses a whole decimal number in [lo, hi]; 0 for anything else.
int ParseNumber(std::string_view digits, int lo, int hi) {
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value < lo || value > hi) return 0;
  return value;
}

// The map's lines; none when it is missing. A map that is not a regular file (a FIFO would block
// every port opening forever) or cannot be read counts as missing, and its reason is kept so a
// port that then fails to open can say why its mapping was not used.
std::istringstream MapLines() {
  std::string text, reason;
  if (ReadInputFile(kMapFile, &text, kMaxMapBytes, &reason)) {
    MapProblem().clear();
  } else {
    MapProblem() = errno == ENOENT ? std::string() : reason;
    text.clear();
  }
  return std::istringstream(text);
}

// A device as the kernel names it, so that a /dev/serial/by-id link and its tty compare equal; a
// path that does not resolve (an adapter not plugged in) stands for itself.
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The map's entries in file order, the first of each number only: a later accidental duplicate
// never moves a port.
std::vector<MapEntry> MapEntries() {
  std::istringstream in = MapLines();
  std::vector<MapEntry> entries;
  std::array<bool, detail::kLastPort + 1> seen{};
  for (const MapEntry& e : ProcessEntries()) {
    seen[e.port] = true;
    entries.push_back(e);
  }
  std::string line;
  std::string path;
  while (std::getline(in, line)) {
    const int port = detail::ParseMapLine(line, path);
    if (port == 0 || seen[port]) continue;
    seen[port] = true;
    entries.push_back({port, path});
  }
  return entries;
}

std::string MappedPath(const std::vector<MapEntry>& map, int port) {
  for (const MapEntry& e : map) {
    if (e.port == port) return e.path;
  }
  return {};
}

// The number the map gives the device at `path` (by its name or the device it leads to), 0 when
// none.
int MappedPort(const std::vector<MapEntry>& map, const std::string& path) {
  for (const MapEntry& e : map) {
    if (e.path == path) return e.port;
  }
  const std::string device = Resolved(path);
  for (const MapEntry& e : map) {
    if (Resolved(e.path) == device) return e.port;
  }
  return 0;
}

std::string ConventionalPath(int port) {
  for (const DeviceFamily& family : kFamilies) {
    if (port >= family.firstPort && port < family.firstPort + family.count) {
      return std::string(family.prefix) + std::to_string(port - family.firstPort);
    }
  }
  return {};
}

}  // namespace

namespace detail {

const std::string& MapFileProblem() { return MapProblem(); }

int ParseMapLine(std::string_view line, std::string& path) {
  line = Trim(line);
  if (line.empty() || line.front() == '#') return 0;
  if (line.size() < 4) return 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != "COM"[i]) return 0;
  }
  const std::size_t gap = line.find_first_of(" \t", 3);
  if (gap == std::string_view::npos) return 0;
  const int port = ParseNumber(line.substr(3, gap - 3), kFirstPort, kLastPort);
  const std::string_view rest = Trim(line.substr(gap));
  if (port == 0 || rest.empty()) return 0;
  path.assign(rest);
  return port;
}

}  // namespace detail

std::string DevicePathForPort(int port) {
  if (port < detail::kFirstPort || port > detail::kLastPort) return {};
  const std::vector<MapEntry> map = MapEntries();
  if (std::string mapped = MappedPath(map, port); !mapped.empty()) return mapped;
  // A device the map numbers answers to that number only: under its usual number too, one
  // adapter would be two ports, and the scanner would hold it as one while listing the other.
  std::string path = ConventionalPath(port);
  if (path.empty() || MappedPort(map, path) != 0) return {};
  return path;
}

int detail::MapNumberOfUsualDevice(int port, std::string* path) {
  if (port < kFirstPort || port > kLastPort) return 0;
  const std::vector<MapEntry> map = MapEntries();
  if (!MappedPath(map, port).empty()) return 0;
  const std::string usual = ConventionalPath(port);
  if (usual.empty()) return 0;
  const int mapped = MappedPort(map, usual);
  if (mapped != 0 && path != nullptr) *path = usual;
  return mapped;
}

void MapPortInProcess(int port, const std::string& path) {
  if (port < detail::kFirstPort || port > detail::kLastPort) return;
  std::vector<MapEntry>& entries = ProcessEntries();
  std::erase_if(entries, [port](const MapEntry& e) { return e.port == port; });
  if (!path.empty()) entries.push_back({port, path});
}

int UnusedPortNumber() {
  const std::vector<MapEntry> map = MapEntries();
  // From the top down: the low numbers are the machine's own ports and adapters.
  for (int port = detail::kLastPort; port >= detail::kFirstPort; --port) {
    if (!MappedPath(map, port).empty()) continue;
    const std::string usual = ConventionalPath(port);
    if (!usual.empty() && access(usual.c_str(), F_OK) == 0) continue;
    return port;
  }
  return 0;
}

int PortForDevicePath(const std::string& path) {
  const std::vector<MapEntry> map = MapEntries();
  if (const int mapped = MappedPort(map, path); mapped != 0) return mapped;
  for (const DeviceFamily& family : kFamilies) {
    if (!path.starts_with(family.prefix)) continue;
    const std::string_view digits = std::string_view(path).substr(family.prefix.size());
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return 0;
    int k = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    if (ec != std::errc() || end != digits.data() + digits.size() || k < 0 || k >= family.count) return 0;
    // A number that the map gives to another device no longer reaches this one.
    const int port = family.firstPort + k;
    return MappedPath(map, port).empty() ? port : 0;
  }
  return 0;
}

}  // namespace rs232
