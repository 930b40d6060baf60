// Fuzz target: the port designation "(COM<n>)" and the Prolific mark in one line of the port files.
#include <cstdint>
#include <cstring>
#include <string>

#include "discovery.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kt9m_fuzz::Broken;
  // As the port files hand a line over: a C string, cut at the first NUL.
  const std::string line(reinterpret_cast<const char*>(data), size);
  const char* text = line.c_str();
  const int port = find_COMx(text);
  if (port < 0 || port > 256) Broken("a port outside 0 to 256");
  if (port != 0) {
    const char* close = std::strchr(text, ')');
    if (std::strchr(text, '(') == nullptr || close == nullptr) Broken("a port without a designation");
    // Characters other than digits between "COM" and ")" are passed over, so the port's digits
    // stand in the line in order, not necessarily together.
    const std::string want = std::to_string(port);
    std::size_t matched = 0;
    for (const char* p = text; *p != '\0' && matched < want.size(); ++p) {
      if (*p == want[matched]) matched++;
    }
    if (matched != want.size()) Broken("a port whose digits are not in the line");
  }
  const bool prolific = std::strstr(text, "Prolific") != nullptr;
  if (find_COMx_Prolific(text) != (prolific ? 1 : 0)) Broken("the Prolific mark misread");
  if (find_COMx(nullptr) != 0 || find_COMx_Prolific(nullptr) != 0) Broken("no line read as a port");
  return 0;
}
