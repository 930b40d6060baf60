// role_check_bench: what one guess of a role's eight codes costs someone who holds a copy of the
// settings file, for the old digest line and for the line KT9M_RoleKey writes now.
//
// A guess is one Setup_role_codes_match call, exactly as User_check makes it for a role key file.
// The ratio to the old line is the factor by which guessing became slower; "10^8 guesses" is the
// CPU time to try every set of eight one-digit codes on one core.
//
// Usage: role_check_bench [guesses of the new line, default 20]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu_time.h"
#include "install_settings.h"

namespace {

struct Result {
  double wall;  // seconds per guess
  double cpu;
};

// Guesses codes that never match, so every call runs to the end, as an attacker's guesses do.
Result Time_guesses(const std::string& line, int guesses) {
  int codes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int matched = 0;
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int g = 0; g < guesses; g++) {
    codes[7] = 100 + g;
    matched += Setup_role_codes_match(line.c_str(), codes);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;
  if (matched != 0) std::fprintf(stderr, "role_check_bench: a wrong guess matched\n");
  return {wall / guesses, cpu / guesses};
}

}  // namespace

int main(int argc, char** argv) {
  const int guesses = argc > 1 ? std::atoi(argv[1]) : 20;
  if (guesses < 1) {
    std::fprintf(stderr, "usage: role_check_bench [guesses, at least 1]\n");
    return 2;
  }
  const int codes[8] = {6, 1, 9, 2, 0, 0, 3, 7};
  const std::string salt = "00112233445566778899aabbccddeeff";
  const std::string oldLine = Setup_role_digest_of(salt, codes);
  const std::string newLine = Setup_role_key_of(salt, ROLE_KEY_ITERATIONS, codes);
  const Result oldGuess = Time_guesses(oldLine, guesses * 20000);
  const Result newGuess = Time_guesses(newLine, guesses);

  std::printf("%-34s %14s %14s %16s\n", "line", "wall ms/guess", "CPU ms/guess", "10^8 guesses");
  const auto row = [](const char* what, const Result& r) {
    std::printf("%-34s %14.4f %14.4f %14.3g s\n", what, r.wall * 1e3, r.cpu * 1e3, r.cpu * 1e8);
  };
  row("old salt:sha256", oldGuess);
  char what[64];
  std::snprintf(what, sizeof what, "pbkdf2-sha256, %d iterations", ROLE_KEY_ITERATIONS);
  row(what, newGuess);
  std::printf("ratio new/old (CPU per guess): %.0f\n", newGuess.cpu / oldGuess.cpu);
  std::printf("a start checks at most three role key files: %.0f ms at most\n", 3 * newGuess.wall * 1e3);
  return 0;
}
