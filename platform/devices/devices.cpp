// Serial ports and USB devices from sysfs, named as a person recognises them, with their COM numbers.
#include "devices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "input_file.h"
#include "rs232.h"
#include "rs232_internal.h"

namespace fs = std::filesystem;

namespace devices {
namespace {

constexpr const char* kMapFile = "Com_Map.txt";
constexpr std::size_t kMaxMapBytes = 1 << 20;  // the serial layer's own limit

std::string& Map_problem() {
  static std::string reason;
  return reason;
}

Roots& Current_roots() {
  static Roots roots;
  return roots;
}

// A sysfs attribute's first line, empty when it is missing or unreadable.
std::string Attribute(const fs::path& file) {
  FILE* f = OpenInputFile(file.c_str());
  if (f == nullptr) return {};
  std::string line;
  for (int c = std::getc(f); c != EOF && c != '\n' && line.size() < 4096; c = std::getc(f)) line += static_cast<char>(c);
  std::fclose(f);
  return line;
}

// Device strings come from the device itself: no control characters, and no parentheses, so that
// only our own "(COMn)" can ever be read as a port designation.
std::string Clean(std::string s) {
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
    if (c == '(') c = '[';
    if (c == ')') c = ']';
  }
  const auto notSpace = [](char c) { return c != ' '; };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

unsigned Hex(const std::string& text) {
  unsigned value = 0;
  if (std::sscanf(text.c_str(), "%x", &value) != 1) return 0;
  return value;
}

std::string VidPid(unsigned vid, unsigned pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", vid & 0xFFFFu, pid & 0xFFFFu);
  return text;
}

// A USB device directory: its IDs and the name a person knows it by.
struct Usb_info {
  bool found = false;
  unsigned vid = 0;
  unsigned pid = 0;
  std::string strings;  // "manufacturer product" as the device reports them, may be empty
};

Usb_info Read_usb(const fs::path& dir) {
  Usb_info info;
  const std::string vid = Attribute(dir / "idVendor");
  const std::string pid = Attribute(dir / "idProduct");
  if (vid.empty() || pid.empty()) return info;
  info.found = true;
  info.vid = Hex(vid);
  info.pid = Hex(pid);
  const std::string maker = Clean(Attribute(dir / "manufacturer"));
  const std::string product = Clean(Attribute(dir / "product"));
  info.strings = maker.empty() ? product : product.empty() ? maker : maker + " " + product;
  return info;
}

// The USB device above a terminal's hardware: the port sits under an interface, the interface
// under the device, so a few levels up at most.
Usb_info Usb_above(const fs::path& hardware, const fs::path& sysRoot) {
  std::error_code ec;
  fs::path dir = fs::canonical(hardware, ec);
  if (ec) return {};
  const fs::path root = fs::weakly_canonical(sysRoot, ec);
  for (int level = 0; level < 5 && !dir.empty() && dir != root && dir != dir.root_path(); ++level) {
    if (Usb_info info = Read_usb(dir); info.found) return info;
    dir = dir.parent_path();
  }
  return {};
}

// Shortens a text to at most n bytes, never leaving half a UTF-8 character.
void Cut(std::string& s, std::size_t n) {
  if (s.size() <= n) return;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
}

// The scanner prefers a port whose line says "Prolific". Adapters sold under their own brand keep
// the chip maker out of their strings, and a string can claim any maker, so a chip known by its
// IDs decides; the strings decide only for IDs the table lacks. Empty when nothing names it.
std::string Known_name(const Usb_info& usb) {
  static constexpr std::string_view kProlific = "Prolific";
  const int prolific = Usb_serial_chip_prolific(usb.vid, usb.pid);
  if (usb.strings.empty()) return Usb_serial_chip_name(usb.vid, usb.pid);
  std::string name = usb.strings;
  if (prolific == 1) {
    // Cutting the line to the scanner's buffer must not drop the word: the strings make room.
    Cut(name, kMaxLine / 2);
    if (name.find(kProlific) == std::string::npos) name += ", Prolific chip";
  } else if (prolific == 0) {
    for (std::size_t i = name.find(kProlific); i != std::string::npos; i = name.find(kProlific, i + 1)) name[i] = 'p';
  }
  return name;
}

std::string Usb_name(const Usb_info& usb) {
  if (std::string name = Known_name(usb); !name.empty()) return name;
  return "USB serial adapter " + VidPid(usb.vid, usb.pid);
}

// ttyS2 before ttyS10: names compare by their letters, then by their number.
bool Natural_less(const std::string& a, const std::string& b) {
  const auto split = [](const std::string& s) {
    std::size_t i = s.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
    const std::string digits = s.substr(i);
    return std::make_pair(s.substr(0, i), digits.size() > 9 ? 999999999L : digits.empty() ? -1L : std::stol(digits));
  };
  return split(a) < split(b);
}

std::vector<std::string> Sorted_entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end(), Natural_less);
  return names;
}

// A path as the kernel names it, so that a by-id link and its tty compare equal.
std::string Resolved(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::canonical(path, ec);
  if (ec) p = fs::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

struct Map_entry {
  int com;
  std::string path;
  std::string resolved;
  std::string network;  // the name of a network address ("Serial device server 10.0.0.5:4001"), else empty
};

// What a person calls the far end of a network address; a malformed one keeps its text, so that
// its failed test-open names what to mend.
std::string Network_name(const std::string& path) {
  rs232::NetworkAddress address;
  std::string why;
  if (!rs232::ParseNetworkAddress(path, &address, &why)) {
    return why.empty() ? std::string() : "Network port from Com_Map.txt [" + path + "]";
  }
  switch (address.link) {
    case rs232::Link::RtuOverTcp: return "Serial device server " + address.Shown();
    // No parentheses: nothing but the port designation may read as one.
    case rs232::Link::Rfc2217: return "Serial device server, RFC 2217, " + address.Shown();
    case rs232::Link::ModbusTcp: return "Modbus TCP gateway " + address.Shown();
    case rs232::Link::Device: break;
  }
  return {};
}

// Com_Map.txt in the working folder, first entry of each number only (the serial layer's rule).
// A map that is not a regular file or cannot be read counts as missing, its reason kept.
std::vector<Map_entry> Map_entries() {
  std::vector<Map_entry> entries;
  std::array<bool, rs232::detail::kLastPort + 1> seen{};
  std::string text, reason;
  Map_problem().clear();
  if (!ReadInputFile(kMapFile, &text, kMaxMapBytes, &reason) && errno != ENOENT) Map_problem() = reason;
  std::istringstream in(text);
  std::string line, path;
  while (std::getline(in, line)) {
    const int com = rs232::detail::ParseMapLine(line, path);
    if (com == 0 || seen[com]) continue;
    seen[com] = true;
    // An address is no path: resolving it against the working folder would name a file.
    std::string network = Network_name(path);
    entries.push_back({com, path, network.empty() ? Resolved(path) : path, std::move(network)});
  }
  return entries;
}

// Cuts a name so that the whole line fits the scanner's line buffer, keeping the path and the
// port designation, and never leaving half a UTF-8 character.
std::string Fit(std::string name, std::string path_part, const std::string& suffix) {
  const std::size_t room = kMaxLine - std::min(kMaxLine, suffix.size());
  Cut(path_part, room);
  Cut(name, room - path_part.size());
  return name + path_part + suffix;
}

Device_line Port_line(const std::string& name, const std::string& path, int com) {
  std::string suffix;
  if (com > 0) {
    suffix = " (COM" + std::to_string(com) + ")";
  } else {
    // No parentheses here: nothing in this hint may read as a port designation.
    suffix = " - no port number: a Com_Map.txt line \"COM<n> " + path + "\", n 1 to 256, makes it usable";
    if (suffix.size() > kMaxLine / 2) suffix = " - no port number: a Com_Map.txt line makes it usable";
  }
  return {Fit(name, " [" + path + "]", suffix), path, com};
}

// A network port's line: its name and "(COM<n>)", no device path in square brackets.
Device_line Network_line(const Map_entry& e) {
  return {Fit(e.network, "", " (COM" + std::to_string(e.com) + ")"), e.path, e.com};
}

// The number that opens a device: its Com_Map.txt entry, else the conventional number.
int Number_of(const std::string& name, const std::string& path, const std::vector<Map_entry>& map) {
  const std::string resolved = Resolved(path);
  for (const Map_entry& e : map) {
    if (e.resolved == resolved || e.path == path) return e.com;
  }
  return rs232::PortForDevicePath("/dev/" + name);
}

}  // namespace

std::vector<Device_line> List_devices(const Roots& roots) {
  std::vector<Device_line> lines;
  const std::vector<Map_entry> map = Map_entries();
  std::vector<std::string> listed;  // resolved paths of the terminals written

  const fs::path ttyClass = fs::path(roots.sys) / "class" / "tty";
  for (const std::string& name : Sorted_entries(ttyClass)) {
    const fs::path entry = ttyClass / name;
    std::error_code ec;
    // Consoles, pseudo-terminals and the like have no hardware behind them.
    if (!fs::exists(entry / "device", ec)) continue;
    // The kernel makes ttyS0 to ttyS31 whether a UART is there or not; type 0 is none.
    if (name.rfind("ttyS", 0) == 0) {
      const std::string type = Attribute(entry / "type");
      if (type.empty() || type == "0") continue;
    }
    const std::string path = (fs::path(roots.dev) / name).string();
    const Usb_info usb = Usb_above(entry / "device", roots.sys);
    std::string label = usb.found ? Usb_name(usb) : name.rfind("ttyS", 0) == 0 ? "Communications Port" : "Serial port";
    lines.push_back(Port_line(label, path, Number_of(name, path, map)));
    listed.push_back(Resolved(path));
  }

  for (const Map_entry& e : map) {
    if (!e.network.empty()) {
      lines.push_back(Network_line(e));
      continue;
    }
    if (std::find(listed.begin(), listed.end(), e.resolved) != listed.end()) continue;
    const bool pty = e.resolved.rfind("/dev/pts/", 0) == 0;
    lines.push_back(Port_line(pty ? "Virtual serial port, pseudo-terminal" : "Serial port from Com_Map.txt", e.path, e.com));
    listed.push_back(e.resolved);
  }

  // Every USB device too: an adapter whose driver did not bind still shows who it is.
  const fs::path usbDevices = fs::path(roots.sys) / "bus" / "usb" / "devices";
  for (const std::string& name : Sorted_entries(usbDevices)) {
    const Usb_info usb = Read_usb(usbDevices / name);
    if (!usb.found) continue;  // an interface, not a device
    std::string label = "USB device " + VidPid(usb.vid, usb.pid);
    if (const std::string names = Known_name(usb); !names.empty()) label += " " + names;
    lines.push_back({Fit(label, ", at USB " + Clean(name), ""), "", 0});
  }
  return lines;
}

void Use_roots(const Roots& roots) { Current_roots() = roots; }

const std::string& Map_file_problem() { return Map_problem(); }

std::string Latency_advice(const std::string& tty, bool chinese, const Roots& roots) {
  // The name comes from a device path: nothing in it may lead elsewhere in the tree.
  if (tty.empty() || tty == "." || tty == ".." || tty.find('/') != std::string::npos) return {};
  const std::string text = Attribute(fs::path(roots.sys) / "bus" / "usb-serial" / "devices" / tty / "latency_timer");
  // The kernel writes a plain number; anything else is not trusted to mean a delay.
  static constexpr std::size_t kMaxDigits = 5;
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r' || text[end - 1] == '\t')) --end;
  if (end == 0 || end > kMaxDigits) return {};
  for (std::size_t i = 0; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return {};
  }
  const long ms = std::stol(text.substr(0, end));
  if (ms <= 1) return {};
  const std::string value = std::to_string(ms);
  const std::string rule = "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\"";
  const std::string file = "/etc/udev/rules.d/99-kt9m-ftdi.rules";
  const std::string now = "echo 1 | sudo tee /sys/bus/usb-serial/devices/" + tty + "/latency_timer";
  if (chinese) {
    return tty + " 的 USB 轉接器延遲計時器為 " + value + " ms: 每個回覆可能多等 " + value +
           " ms。解決: 在 " + file + " 加入 udev 規則 " + rule + " 設為 1 ms; 立即生效: " + now;
  }
  return "USB adapter latency timer of " + tty + " is " + value + " ms: each reply may wait up to " + value +
         " ms. Remedy: the udev rule " + rule + " in " + file + " sets it to 1 ms; at once: " + now;
}

std::string Latency_advice(const std::string& tty, bool chinese) {
  return Latency_advice(tty, chinese, Current_roots());
}

std::string Tty_name(const std::string& devicePath) {
  std::error_code ec;
  const fs::path p = fs::canonical(devicePath, ec);
  return ec ? std::string() : p.filename().string();
}

namespace {

// A terminal name that cannot lead elsewhere in the tree when it is joined to a folder.
bool Plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The USB device above terminal `tty`, from its sysfs class entry.
Usb_info Usb_of_tty(const std::string& tty, const Roots& roots) {
  if (!Plain_name(tty)) return {};
  const fs::path entry = fs::path(roots.sys) / "class" / "tty" / tty / "device";
  std::error_code ec;
  if (!fs::exists(entry, ec)) return {};
  return Usb_above(entry, roots.sys);
}

// The holder as the serial layer names it: "name, pid N". A name may hold anything a program set
// (even ", pid "), so the pid is the last part; control characters would break the line.
struct Holder_name {
  std::string name;
  std::string pid;  // digits, empty when the text names none
};

Holder_name Split_holder(const std::string& holder) {
  static constexpr std::string_view kPid = ", pid ";
  Holder_name h{holder, ""};
  if (const std::size_t at = holder.rfind(kPid); at != std::string::npos) {
    const std::string digits = holder.substr(at + kPid.size());
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      h.name = holder.substr(0, at);
      h.pid = digits;
    }
  }
  for (char& c : h.name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return h;
}

// The services known to take serial adapters from the programs that need them. "{rule}" stands
// for the udev rule that keeps the service off this adapter.
struct Service_words {
  std::string_view name;  // as /proc/<pid>/comm names the service
  std::string_view english;
  std::string_view chinese;
};
constexpr std::array<Service_words, 2> kServices{{
    {"ModemManager",
     "ModemManager probes this port as a modem: stop it (sudo systemctl stop ModemManager) or tell it to leave the "
     "adapter alone with the udev rule {rule} in /etc/udev/rules.d/99-kt9m-modemmanager.rules, then run sudo udevadm "
     "control --reload and re-plug the adapter",
     "ModemManager 把此連接埠當作數據機探測: 停止它 (sudo systemctl stop ModemManager), 或在 "
     "/etc/udev/rules.d/99-kt9m-modemmanager.rules 加入 udev 規則 {rule} 讓它不碰此轉接器, 再執行 sudo udevadm "
     "control --reload 並重新插拔轉接器"},
    {"brltty",
     "brltty (braille display driver) claims this USB serial adapter: remove it (sudo apt remove brltty) or disable "
     "its udev rules (sudo systemctl mask brltty-udev.service), then re-plug the adapter",
     "brltty (點字顯示器驅動程式) 佔用了此 USB 序列轉接器: 移除它 (sudo apt remove brltty) 或停用它的 udev 規則 "
     "(sudo systemctl mask brltty-udev.service), 再重新插拔轉接器"},
}};

const Service_words* Service_of(const std::string& name) {
  for (const Service_words& s : kServices) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// The rule that has ModemManager ignore this adapter: by its VID:PID, which stays with the
// adapter on every port; by the terminal's name when sysfs shows no USB device above it.
std::string Ignore_rule(const std::string& tty, const Roots& roots) {
  static constexpr std::string_view kIgnore = "ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
  if (const Usb_info usb = Usb_of_tty(tty, roots); usb.found) {
    char ids[96];
    std::snprintf(ids, sizeof ids, "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", ", usb.vid & 0xFFFFu,
                  usb.pid & 0xFFFFu);
    return ids + std::string(kIgnore);
  }
  const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  if (Plain_name(tty) && std::all_of(tty.begin(), tty.end(), alnum)) {
    return "KERNEL==\"" + tty + "\", " + std::string(kIgnore);
  }
  return std::string(kIgnore);
}

}  // namespace

std::string Holder_advice(const std::string& holder, const std::string& tty, bool chinese, const Roots& roots) {
  if (holder.empty()) return {};
  const Holder_name h = Split_holder(holder);
  if (const Service_words* service = Service_of(h.name)) {
    static constexpr std::string_view kRule = "{rule}";
    std::string text(chinese ? service->chinese : service->english);
    if (const std::size_t at = text.find(kRule); at != std::string::npos) {
      text.replace(at, kRule.size(), Ignore_rule(tty, roots));
    }
    return text;
  }
  const std::string who = h.pid.empty() ? h.name : h.name + " (pid " + h.pid + ")";
  return chinese ? "被 " + who + " 佔用: 請關閉該程式" : "held by " + who + ": close that program";
}

std::string Holder_advice(const std::string& holder, const std::string& tty, bool chinese) {
  return Holder_advice(holder, tty, chinese, Current_roots());
}

bool Holder_is_service(const std::string& holder) {
  return !holder.empty() && Service_of(Split_holder(holder).name) != nullptr;
}

std::string Unseen_holder_advice(const std::string& tty, bool chinese) {
  // Every user may read a process's name, though not its descriptors.
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const Service_words* service = Service_of(Attribute(it->path() / "comm"));
    if (service == nullptr) continue;
    const std::string running = std::string(service->name) + " (pid " + pid + ")";
    const std::string guess = chinese ? "(推測: 看不到佔用者, 但 " + running + " 正在執行) "
                                      : "(a guess: the holder is not visible to you, but " + running + " is running) ";
    return guess + Holder_advice(std::string(service->name) + ", pid " + pid, tty, chinese, Current_roots());
  }
  return {};
}

std::string Held_port_advice(const std::string& devicePath, const std::string& why, bool chinese, bool* service) {
  const std::string tty = Tty_name(devicePath);
  const std::string holder = rs232::DeviceHolder(devicePath);
  std::string advice = Holder_advice(holder, tty, chinese);
  bool isService = Holder_is_service(holder);
  // A reason that named a holder who has let go since tells nothing about who holds it now.
  if (holder.empty() && why.rfind("held by another process", 0) == 0 && why.find(", pid ") == std::string::npos) {
    advice = Unseen_holder_advice(tty, chinese);
    isService = !advice.empty();
  }
  if (service != nullptr) *service = isService;
  return advice;
}

std::string Stable_name(const std::string& devicePath, const Roots& roots) {
  // A network address is no file; "host:port" must not be taken for a relative path.
  if (devicePath.empty() || devicePath.find("://") != std::string::npos) return {};
  std::error_code ec;
  const fs::path device = fs::canonical(devicePath, ec);
  if (ec) return {};
  // Only a USB adapter has a name of its own to keep; a pseudo-terminal has no hardware at all.
  if (!Usb_of_tty(device.filename().string(), roots).found) return {};
  const fs::path byId = fs::path(roots.dev) / "serial" / "by-id";
  for (const std::string& name : Sorted_entries(byId)) {
    // The name becomes a line of the map: one that a line break or blank ends would name another path.
    const auto unfit = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; };
    if (std::any_of(name.begin(), name.end(), unfit)) continue;
    const fs::path link = byId / name;
    if (!fs::is_symlink(fs::symlink_status(link, ec))) continue;
    if (const fs::path target = fs::canonical(link, ec); !ec && target == device) return link.string();
  }
  return {};
}

namespace {

// A name the kernel hands out in plug order (ttyUSB0, ttyACM1): the next plug may give it to
// another adapter. A name of the user's own (a udev alias) is meant to last and is kept.
bool Plug_order_name(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  return name.size() > 3 && name.rfind("tty", 0) == 0 && std::isdigit(static_cast<unsigned char>(name.back()));
}

}  // namespace

Map_update Record_stable_name(int com, const std::string& path, const Roots& roots, std::string* link,
                              std::string* why) {
  const std::string stable = Stable_name(path, roots);
  if (link != nullptr) *link = stable;
  if (stable.empty() || stable == path) return Map_update::Unchanged;
  const auto fail = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return Map_update::Failed;
  };

  // A map made read-only is meant to stay as it is; the save's rename would replace it anyway.
  struct stat st {};
  if (lstat(kMapFile, &st) == 0 && S_ISREG(st.st_mode) &&
      ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(kMapFile, W_OK) != 0)) {
    return fail(std::string(kMapFile) + ": read-only, left as it is");
  }
  std::string text, reason;
  if (!ReadInputFile(kMapFile, &text, kMaxMapBytes, &reason)) {
    // Only a map that is not there is started afresh: anything else would lose the user's lines.
    if (errno != ENOENT) return fail(reason);
    text.clear();
  }
  const std::string entry = "COM" + std::to_string(com) + " " + stable;
  std::string updated;
  bool found = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    start = end;
    std::string named;
    if (found || rs232::detail::ParseMapLine(line, named) != com) {
      updated += line;
      continue;
    }
    // The serial layer takes the first line of a number: that line decides, later ones never.
    found = true;
    if (Resolved(named) != Resolved(path) || !Plug_order_name(named)) return Map_update::Unchanged;
    std::string ending;
    if (line.ends_with("\r\n")) ending = "\r\n";
    else if (line.ends_with("\n")) ending = "\n";
    updated += entry + ending;
  }
  if (!found) {
    if (!updated.empty() && updated.back() != '\n') updated += '\n';
    updated += entry + "\n";
  }
  if (!SaveWholeFile(kMapFile, updated, &reason)) return fail(reason);
  return Map_update::Written;
}

Map_update Record_stable_name(int com, std::string* link, std::string* why) {
  return Record_stable_name(com, rs232::DevicePathForPort(com), Current_roots(), link, why);
}

}  // namespace devices

int Get_Windows_Device_info(const char* fileName, const devices::Roots& roots) {
  const std::vector<devices::Device_line> lines = devices::List_devices(roots);
  FILE* f = OpenOutputFile(fileName);
  if (f == nullptr) return 0;  // the discovery goes on with the file it has
  for (const devices::Device_line& line : lines) std::fprintf(f, "%s\n", line.text.c_str());
  std::fclose(f);
  return 0;
}

int Get_Windows_Device_info(const char* fileName) { return Get_Windows_Device_info(fileName, devices::Current_roots()); }
