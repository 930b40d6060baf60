// KT9M_RoleKey: prints the settings line that grants a role to the holder of eight codes.
#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install_settings.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: KT9M_RoleKey designer|agent|user CODE1 ... CODE8\n"
               "Prints the line for the [roles] section of KT9M_Setup.ini. The role key file\n"
               "(designer.lic, agents.lic or User.lic) holds the same eight codes.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Ten arguments: the program's name, the role and exactly eight codes.
  if (argc != 10) return Usage();
  const char* role = argv[1];
  if (std::strcmp(role, "designer") != 0 && std::strcmp(role, "agent") != 0 && std::strcmp(role, "user") != 0)
    return Usage();
  int codes[8];
  for (int i = 0; i < 8; i++) {
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(argv[2 + i], &end, 10);
    // Rejects an empty argument, trailing characters ("12x" stops at 'x'), strtol's range error,
    // and values outside a 32-bit int.
    if (errno != 0 || end == argv[2 + i] || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L) {
      std::fprintf(stderr, "KT9M_RoleKey: code %d (%s) is not a whole number\n", i + 1, argv[2 + i]);
      return 2;
    }
    codes[i] = static_cast<int>(v);
  }
  // Each run draws a fresh random salt from OpenSSL, so the same role and codes print a different
  // line each time.
  unsigned char salt[16];
  if (RAND_bytes(salt, sizeof salt) != 1) {
    std::fprintf(stderr, "KT9M_RoleKey: no random salt available\n");
    return 1;
  }
  std::string saltHex;
  for (unsigned char b : salt) {
    char two[3];
    // Each byte becomes two lowercase hex digits (10 gives "0a"), so the 16 bytes make 32
    // characters.
    std::snprintf(two, sizeof two, "%02x", b);
    saltHex += two;
  }
  // A slow derivation: whoever holds a copy of the settings file pays it for every guess.
  std::string line = Setup_role_key_of(saltHex, ROLE_KEY_ITERATIONS, codes);
  // Setup_role_key_of signals a failed derivation with an empty string.
  if (line.empty()) {
    std::fprintf(stderr, "KT9M_RoleKey: key derivation failed\n");
    return 1;
  }
  // Only the settings line goes to stdout; every error goes to stderr.
  std::printf("%s = %s\n", role, line.c_str());
  return 0;
}
