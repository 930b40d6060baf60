// User_check: which role key file in the working folder holds its role's eight codes.
#include "user_roles.h"

#include <cstdio>

#include "install_settings.h"

namespace {

struct Role_file {
  const char* name;
  int role;
};

// Fixed search order: a valid designer file wins over everything else.
constexpr Role_file kRoleFiles[] = {
    {"designer.lic", ROLE_DESIGNER},
    {"agents.lic", ROLE_AGENT},
    {"User.lic", ROLE_USER},
};

// Only eight numbers are read; anything after them does not count.
int Read_eight_codes(const char* fileName, int codes[8]) {
  FILE* f = std::fopen(fileName, "r");
  if (!f) return 0;
  int n = 0;
  while (n < 8 && std::fscanf(f, "%d", &codes[n]) == 1) n++;
  std::fclose(f);
  return n == 8;
}

}  // namespace

int User_check(void) {
  // The expected codes are kept only as salted digests in the settings file; without it no
  // role beyond user can be granted.
  if (!Setup_ini_read(SETUP_INI_FILE)) return ROLE_USER;
  for (const Role_file& rf : kRoleFiles) {
    int codes[8] = {0};
    if (!Read_eight_codes(rf.name, codes)) continue;
    if (Setup_role_codes_match(Setup_role_digest(rf.role), codes)) return rf.role;
  }
  return ROLE_USER;
}
