// Fuzz target: the scanner's one-number files ("Scan_type_Used.txt", "Lang_type.txt").
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "scan_start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kt9m_fuzz::Broken;
  kt9m_fuzz::EnterWorkFolder();
  kt9m_fuzz::WriteInput("Scan_type_Used.txt", data, size);
  constexpr int kFallback = -424242;
  const int r = Read_number_file("Scan_type_Used.txt", kFallback);
  if (r == kFallback) return 0;
  // A number taken must stand in the file: leading zeros and a sign aside, its digits are there.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string digits = std::to_string(std::llabs(static_cast<long long>(r)));
  if (text.find(digits) == std::string::npos) Broken("a number that is not in the file: " + std::to_string(r));
  return 0;
}
