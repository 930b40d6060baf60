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

}  // namespace devices

// Writes one friendly-name line per device into `fileName` (mode "w"). Returns 0 in every case; a
// file that cannot be created is not written. The one-argument form reads the roots of Use_roots.
int Get_Windows_Device_info(const char* fileName);
int Get_Windows_Device_info(const char* fileName, const devices::Roots& roots);
