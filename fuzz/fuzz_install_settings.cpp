// Fuzz target: the installation settings "KT9M_Setup.ini": command keys and role lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "install_settings.h"

namespace {

// A line may ask for millions of iterations; the fuzzer checks such lines only when they are cheap.
bool Cheap(const char* line) {
  const char* count = std::strchr(line, ':');
  if (count == nullptr || std::strncmp(line, "pbkdf2-sha256:", 14) != 0) return true;
  return std::strtol(count + 1, nullptr, 10) <= 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kt9m_fuzz::Broken;
  kt9m_fuzz::EnterWorkFolder();
  kt9m_fuzz::WriteInput(SETUP_INI_FILE, data, size);
  const int ok = Setup_ini_read(SETUP_INI_FILE);
  if (ok != Setup_ini_ok()) Broken("read result and state disagree");
  if (!ok && Setup_ini_error()[0] == '\0') Broken("refused without a reason");
  for (const char* name : {"initialize_key", "scan_entry", "scan_exit"}) {
    int value = -1;
    if (Setup_instrument_key(name, &value) && (value < 0 || value > 0xFFFF)) Broken("a key outside 16 bits");
  }
  const int codes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int role = 0; role < 3; role++) {
    const char* line = Setup_role_digest(role);
    if (line != nullptr && Cheap(line)) Setup_role_codes_match(line, codes);
  }
  return 0;
}
