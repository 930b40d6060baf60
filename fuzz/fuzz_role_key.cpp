// Fuzz target: a role key file "designer.lic" against settings that grant the codes 1 to 8.
#include <cstdint>
#include <fstream>

#include "fuzz_support.h"
#include "install_settings.h"
#include "user_roles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kt9m_fuzz::Broken;
  kt9m_fuzz::EnterWorkFolder();
  static bool ready = false;
  if (!ready) {
    // Few iterations: the reader is what is fuzzed, not the key derivation.
    const int codes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::ofstream(SETUP_INI_FILE) << "[roles]\ndesigner = " << Setup_role_key_of("00ff", 2, codes) << "\n";
    ready = true;
  }
  kt9m_fuzz::WriteInput("designer.lic", data, size);
  const int role = User_check();
  if (role != 0 && role != 2) Broken("a role the files cannot grant");
  return 0;
}
