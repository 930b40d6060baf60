// The stand-in for the device manager: the machine's serial ports and USB devices by friendly name.
#pragma once

#include <string>
#include <vector>

namespace devices {

// Where the device tree lies: the programs use /sys and /dev; tests point them at fixture trees.
struct Roots {
  std::string sys = "/sys";
  std::string dev = "/dev";
};

// One line of the device list: a name a person recognises, the device path in square brackets
// and "(COM<n>)" with the number by which the serial layer opens it, when one reaches it.
struct Device_line {
  std::string text;
  std::string path;  // device path, empty for a USB device line
  int com = 0;       // 0 when no port number reaches the device
};

// Every terminal with hardware behind it, then every Com_Map.txt entry not already among them (a
// network address by what is at its far end: "Serial device server 10.0.0.5:4001 (COM30)",
// "Serial device server, RFC 2217, ...", "Modbus TCP gateway 10.0.0.6:502 (COM31)"), then every
// USB device with its VID:PID. Texts are free of line breaks and of parentheses other
// than the port designation, and at most kMaxLine bytes long.
std::vector<Device_line> List_devices(const Roots& roots = {});

// Longest line the scanner's line buffer holds.
inline constexpr std::size_t kMaxLine = 259;

// The roots Get_Windows_Device_info(fileName) reads: /sys and /dev unless a test set others.
void Use_roots(const Roots& roots);

// Why Com_Map.txt was not used by the last List_devices (not a regular file, unreadable, too
// large), naming the file; empty when it was read or is simply absent.
const std::string& Map_file_problem();

// Name of a USB-serial chip from its vendor and product IDs, empty when the table lacks it.
std::string Usb_serial_chip_name(unsigned vid, unsigned pid);
// Whether the chip of these IDs is a Prolific one: 1 yes, 0 another known chip, -1 not in the table.
int Usb_serial_chip_prolific(unsigned vid, unsigned pid);

// The link doctor: what slows a USB serial adapter, with its remedy, in English or (`chinese`)
// Traditional Chinese. An FTDI adapter holds a short reply for its latency timer (sysfs
// bus/usb-serial/devices/<tty>/latency_timer, in ms) before it hands it over; above 1 ms the
// advice says so. Empty when there is nothing to say: 1 ms, no such attribute, or a value that
// is not a plain number. The one-argument form reads the roots of Use_roots.
std::string Latency_advice(const std::string& tty, bool chinese, const Roots& roots);
std::string Latency_advice(const std::string& tty, bool chinese);

// The kernel's terminal name behind a device path (a by-id link or a map's path resolved), empty
// when the path leads nowhere.
std::string Tty_name(const std::string& devicePath);

// The link doctor on the program that holds a port, named as the serial layer names it ("name,
// pid N"), in words with the remedy, in English or (`chinese`) Traditional Chinese: ModemManager
// probing the port as a modem (with the udev rule that keeps it off the adapter, for the VID:PID
// sysfs shows above terminal `tty` when it shows one), brltty claiming a USB serial adapter, any
// other program by name and pid. Empty for an empty holder. The three-argument form reads the
// roots of Use_roots.
std::string Holder_advice(const std::string& holder, const std::string& tty, bool chinese, const Roots& roots);
std::string Holder_advice(const std::string& holder, const std::string& tty, bool chinese);
// Whether the holder is a system service (ModemManager, brltty): closing it is not the remedy.
bool Holder_is_service(const std::string& holder);
// For a port held by a program /proc does not name: the services that take serial adapters run as
// root, and an ordinary user may not see what they have open. When one of them is running, the
// advice on it, marked as a guess; empty when none runs. Reads the roots of Use_roots.
std::string Unseen_holder_advice(const std::string& tty, bool chinese);
// The doctor on a port that is not open: the advice on the program holding its device now, or,
// when none can be seen and the port's last failure (`why`, the serial layer's reason) was "held by
// another process" without a name, the guess of Unseen_holder_advice. Empty when it has nothing
// to say. `*service` (may be null) tells whether the remedy is a service's, not closing a program.
std::string Held_port_advice(const std::string& devicePath, const std::string& why, bool chinese, bool* service);

// The adapter's stable name: the link in <dev>/serial/by-id that leads to the same terminal as
// `devicePath`, when that terminal is a USB adapter in sysfs. Empty for anything else (a
// pseudo-terminal, an on-board UART, a network address, an adapter without such a link).
std::string Stable_name(const std::string& devicePath, const Roots& roots);

// What Record_stable_name did to Com_Map.txt.
enum class Map_update {
  Unchanged,  // nothing to record: no stable name, or the map names the port by a lasting name
  Written,    // the port's line now names the stable link
  Failed,     // the map could not be read or saved; it is as it was, and *why says why
};
// Writes port n's stable name into Com_Map.txt in the working folder, so that a re-plug that
// renames the terminal still reaches the same adapter by that number: the port's first line is
// replaced when it names the same device by a name the kernel numbers in plug order (ttyUSB0),
// or a line "COM<n> <link>" is added when the map has none for n (a missing map is created).
// Every other byte of the map stays as it was; the map is saved whole or not at all. A line naming
// another device or a link of the user's own is left alone, and so is a map that is read-only.
// `*link` gets the stable name when there is one. `devicePath` is the path port n reaches now
// (rs232::DevicePathForPort); the short form looks it up and reads the roots of Use_roots.
Map_update Record_stable_name(int com, const std::string& devicePath, const Roots& roots, std::string* link,
                              std::string* why);
Map_update Record_stable_name(int com, std::string* link, std::string* why);

}  // namespace devices

// Writes one friendly-name line per device into `fileName` (mode "w"). Returns 0 in every case; a
// file that cannot be created is not written. The one-argument form reads the roots of Use_roots.
int Get_Windows_Device_info(const char* fileName);
int Get_Windows_Device_info(const char* fileName, const devices::Roots& roots);
