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

// The highest-ranking role key file that lay there without its role's codes, or null.
const Role_file* gvMismatch = nullptr;
int gvGranted = ROLE_USER;

bool File_there(const char* fileName) {
  FILE* f = OpenInputFile(fileName);
  if (f) std::fclose(f);
  return f != nullptr;
}

}  // namespace

int User_check(void) {
  gvMismatch = nullptr;
  gvGranted = ROLE_USER;
  // The expected codes are kept only as salted digests in the settings file; without it no
  // role beyond user can be granted (and the programs say so on their own).
  if (!Setup_ini_read(SETUP_INI_FILE)) return ROLE_USER;
  for (const Role_file& rf : kRoleFiles) {
    int codes[8] = {0};
    const bool eight = Read_eight_codes(rf.name, codes);
    if (eight && Setup_role_codes_match(Setup_role_digest(rf.role), codes)) return gvGranted = rf.role;
    if (gvMismatch == nullptr && rf.role != ROLE_USER && File_there(rf.name)) gvMismatch = &rf;
  }
  return ROLE_USER;
}

const char* User_check_mismatch(int lang) {
  static std::string line;
  line.clear();
  if (gvMismatch == nullptr) return "";
  // Only a file above the role granted matters: a wrong designer file beside a good agent file
  // still costs the designer role.
  const char* const names[2][3] = {{"user", "agent", "designer"}, {"使用者", "代理商", "設計者"}};
  const int zh = lang == 1 ? 1 : 0;
  line = std::string(gvMismatch->name) +
         (zh ? "：代碼與此安裝的" + std::string(names[1][gvMismatch->role]) + "代碼不符，以" + names[1][gvGranted] + "權限執行"
             : ": its codes do not match this installation's " + std::string(names[0][gvMismatch->role]) +
                   " codes, so the program works with the " + names[0][gvGranted] + " role");
  return line.c_str();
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
