// Fuzz target: the link settings file "KT9M_COMs.dat" as the configurator reads it.
#include <cstdint>

#include "fuzz_support.h"
#include "link_settings.h"

// The fuzzer's bytes become the link settings file in the work folder. Reading it back must
// succeed with every value in range, or be refused with a stated reason.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kt9m_fuzz::Broken;
  kt9m_fuzz::EnterWorkFolder();
  kt9m_fuzz::WriteInput("KT9M_COMs.dat", data, size);
  // Zero-initialised so that a reason the reader leaves unset reads as empty.
  COMs_info info{};
  const int r = Read_COMs_file("KT9M_COMs.dat", &info);
  if (r != 1 && r != -2) Broken("a regular file read as neither 1 nor -2");
  // On success the port, device ID and both codes must lie in their ranges, and no reason may be
  // set.
  if (r == 1) {
    if (info.com < COM_PORT_FIRST || info.com > COM_PORT_LAST) Broken("port outside 1 to 256 taken");
    if (info.id < DEVICE_ID_FIRST || info.id > DEVICE_ID_LAST) Broken("device ID outside 1 to 247 taken");
    if (info.hw < 0 || info.hw > 0xFF || info.fw < 0 || info.fw > 0xFF) Broken("codes outside one byte");
    if (info.reason[0] != '\0') Broken("a reason on success");
  } else if (info.reason[0] == '\0') {
    Broken("refused without a reason");
  }
  return 0;
}
