// User_check: which role key file in the working folder holds its role's eight codes.
#include "user_roles.h"

#include <cstdio>
#include <string>

#include "input_file.h"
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

// Only eight numbers are read; anything after them does not count. A number beyond the int range
// is no code at all, rather than the code it would wrap to.
int Read_eight_codes(const char* fileName, int codes[8]) {
  FILE* f = OpenInputFile(fileName);
  if (!f) return 0;
  int n = 0;
  while (n < 8 && ScanInt(f, &codes[n]) == 1) n++;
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

const char* User_check_notice(void) {
  static std::string notice;
  notice.clear();
  const int legacy = Setup_legacy_roles();
  const char* const names[3] = {"user", "agent", "designer"};
  std::string roles;
  for (int r = 2; r >= 0; r--) {
    if (!(legacy & (1 << r))) continue;
    if (!roles.empty()) roles += ", ";
    roles += names[r];
  }
  if (!roles.empty())
    notice = std::string("The [roles] line of ") + roles + " in " SETUP_INI_FILE
             " uses the old fast digest, which is quick to guess.\nRenew it: run KT9M_RoleKey with the role and "
             "its eight codes and put the printed line in its place.";
  return notice.c_str();
}
