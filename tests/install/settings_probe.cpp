// Test program: reads the installation settings as KT9M and KT9M_Scan do at start and prints
// "<role> <settings path>" (the role the role key files of the working folder grant).
#include <cstdio>

#include "install_settings.h"
#include "user_roles.h"

int main() {
  Setup_ini_from_program_folder();
  const int role = User_check();
  std::printf("%d %s\n", role, Setup_ini_path(SETUP_INI_FILE).c_str());
  if (!Setup_ini_ok()) std::printf("%s\n", Setup_ini_error());
  return 0;
}
