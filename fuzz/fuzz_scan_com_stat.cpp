// Fuzz target: the scanner's saved port settings "Com_Stat_Used.txt" as the start-up reads them.
#include <cstdint>
#include <cstdio>

#include "com_settings.h"
#include "fuzz_support.h"
#include "link_settings.h"
#include "rs232.h"
#include "scan_globals.h"

namespace {

// Every port number leads to a path that does not exist: the test-open the reader makes must
// fail at once, and never touch a real serial port of the machine running the fuzzer.
void Map_ports_nowhere() {
  static bool written = false;
  if (written) return;
  FILE* f = std::fopen("Com_Map.txt", "w");
  if (f == nullptr) kt9m_fuzz::Broken("cannot write Com_Map.txt");
  for (int port = 1; port <= 256; port++) std::fprintf(f, "COM%d /nonexistent-kt9m-fuzz/port%d\n", port, port);
  std::fclose(f);
  written = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kt9m_fuzz::Broken;
  kt9m_fuzz::EnterWorkFolder();
  Map_ports_nowhere();
  kt9m_fuzz::WriteInput(COM_STAT_FILE, data, size);
  const int r = Get_Used_ComStat();
  if (r != -2 && r != -3) {
    // No port opens here, so a file that names a usable setting still ends at the test-open.
    if (r == 1) Broken("a port that cannot open taken as usable");
    Broken("a regular file read as missing or with an undocumented status");
  }
  if (r == -2) {
    if (gvComstat[2] < 0 || gvComstat[2] >= FRAME_INDEX_COUNT) Broken("a frame-format index outside the rings taken");
    if (Baud_of_index(gvComstat[1]) == 0) Broken("a baud-rate index outside the ring taken");
  }
  for (int port = 1; port <= 256; port++) {
    if (rs232::IsOpen(port)) Broken("the test-open left a port open");
  }
  return 0;
}
