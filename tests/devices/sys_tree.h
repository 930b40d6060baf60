// A fixture sysfs tree and /dev folder in a temporary folder: USB devices with their terminals,
// on-board UARTs, virtual terminals, as the kernel lays them out (class links to device folders).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "devices.h"

namespace kt9m_test {

class SysTree {
 public:
  explicit SysTree(const std::filesystem::path& base) : root_(base / "sys"), dev_(base / "dev") {
    std::filesystem::create_directories(root_ / "class" / "tty");
    std::filesystem::create_directories(root_ / "bus" / "usb" / "devices");
    std::filesystem::create_directories(dev_);
  }

  devices::Roots roots() const { return {root_.string(), dev_.string()}; }
  const std::filesystem::path& dev() const { return dev_; }
  std::string DevPath(const std::string& tty) const { return (dev_ / tty).string(); }

  // A USB device; empty strings are left out, as clone chips do.
  void Usb(const std::string& busId, const std::string& vid, const std::string& pid, const std::string& maker = "",
           const std::string& product = "") {
    const auto dir = UsbDir(busId);
    std::filesystem::create_directories(dir);
    Write(dir / "idVendor", vid + "\n");
    Write(dir / "idProduct", pid + "\n");
    if (!maker.empty()) Write(dir / "manufacturer", maker + "\n");
    if (!product.empty()) Write(dir / "product", product + "\n");
    std::filesystem::create_directory_symlink(dir, root_ / "bus" / "usb" / "devices" / busId);
  }
  // A usb-serial terminal (ttyUSB): port folder under the device's interface.
  void UsbSerialTty(const std::string& name, const std::string& busId) {
    Tty(name, UsbDir(busId) / (busId + ":1.0") / name);
  }
  // A CDC-ACM terminal (ttyACM): the interface itself is the hardware.
  void AcmTty(const std::string& name, const std::string& busId) { Tty(name, UsbDir(busId) / (busId + ":1.0")); }
  // An on-board UART: ttyS with its UART type (0: no UART there).
  void SerialTty(const std::string& name, int uartType) {
    Tty(name, root_ / "devices" / "platform" / "serial8250" / name);
    Write(root_ / "class" / "tty" / name / "type", std::to_string(uartType) + "\n");
  }
  // A terminal of another platform driver (ttyAMA0 and the like).
  void PlatformTty(const std::string& name) { Tty(name, root_ / "devices" / "platform" / "uart" / name); }
  // A virtual terminal: no hardware behind it.
  void VirtualTty(const std::string& name) { std::filesystem::create_directories(root_ / "class" / "tty" / name); }
  // The latency timer a usb-serial driver (ftdi_sio) shows for its terminal, written as given.
  void LatencyTimer(const std::string& tty, const std::string& text) {
    const auto dir = root_ / "bus" / "usb-serial" / "devices" / tty;
    std::filesystem::create_directories(dir);
    Write(dir / "latency_timer", text);
  }
  // A device node stand-in in the /dev folder, optionally a link to a real terminal.
  void Node(const std::string& name, const std::string& target = "") {
    const auto path = dev_ / name;
    std::filesystem::create_directories(path.parent_path());
    if (target.empty()) {
      Write(path, "");
    } else {
      std::filesystem::create_symlink(target, path);
    }
  }

  static void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }

 private:
  std::filesystem::path UsbDir(const std::string& busId) const { return root_ / "devices" / "usb1" / busId; }
  void Tty(const std::string& name, const std::filesystem::path& hardware) {
    std::filesystem::create_directories(hardware);
    const auto entry = root_ / "class" / "tty" / name;
    std::filesystem::create_directories(entry);
    std::filesystem::create_directory_symlink(hardware, entry / "device");
  }

  std::filesystem::path root_;
  std::filesystem::path dev_;
};

}  // namespace kt9m_test
