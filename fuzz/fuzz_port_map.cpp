// Fuzz target: the port map "Com_Map.txt", both ways: number to device and device to number.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "rs232.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kt9m_fuzz::Broken;
  kt9m_fuzz::EnterWorkFolder();
  kt9m_fuzz::WriteInput("Com_Map.txt", data, size);
  for (int port : {0, 1, 7, 33, 200, 256, 257}) {
    const std::string path = rs232::DevicePathForPort(port);
    if ((port < 1 || port > 256) && !path.empty()) Broken("a path for a number outside 1 to 256");
    if (path.empty()) continue;
    // The map may send two numbers to one device; the first entry of that device answers back.
    const int back = rs232::PortForDevicePath(path);
    if (back < 0 || back > 256) Broken("a number outside 0 to 256 for a path");
  }
  for (const char* path : {"/dev/ttyUSB0", "/dev/ttyS0", "/dev/pts/3", ""}) {
    const int port = rs232::PortForDevicePath(path);
    if (port < 0 || port > 256) Broken("a number outside 0 to 256 for a path");
  }
  return 0;
}
