// A serial line inside the fuzz process: the reply is whatever bytes the fuzzer gives, at once.
// A real pseudo-terminal would cost a time-out on every short reply, thousands of times fewer
// executions for the same coverage; the transaction sees the same calls and results.
#include "fake_line.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "rs232.h"

namespace kt9m_fuzz {
namespace {
const uint8_t* gReply = nullptr;
size_t gReplySize = 0;
size_t gTaken = 0;  // what the reads that stop at a complete reply have taken so far
// Each input is a line of its own: what the link learns of a line (an echo) holds for one opening.
unsigned long gOpening = 0;
bool gModbusTcp = false;
}  // namespace

void SetReply(const uint8_t* bytes, size_t size, bool modbusTcp) {
  gModbusTcp = modbusTcp;
  gReply = bytes;
  gReplySize = size;
  gTaken = 0;
  ++gOpening;
}

}  // namespace kt9m_fuzz

int FlushOutQ(int) { return 0; }
int FlushInQ(int) { return 0; }
int ComWrt(int, const char*, int count) { return count; }
int ComRd(int, char* buffer, int count) {
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), kt9m_fuzz::gReplySize);
  if (n > 0) std::memcpy(buffer, kt9m_fuzz::gReply, n);
  return static_cast<int>(n);
}
std::string GetComErrorText(int) { return {}; }

namespace rs232 {
// The reply has all come already: nothing is left to wait for once it is taken.
int ReadAvailable(int, char* buffer, int count, std::chrono::steady_clock::time_point) {
  const size_t left = kt9m_fuzz::gReplySize - kt9m_fuzz::gTaken;
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), left);
  if (n > 0) std::memcpy(buffer, kt9m_fuzz::gReply + kt9m_fuzz::gTaken, n);
  kt9m_fuzz::gTaken += n;
  return static_cast<int>(n);
}
double ReadTimeout(int) { return 0.0; }
double CharSeconds(int) { return 0.0; }
unsigned long Opening(int) { return kt9m_fuzz::gOpening; }
// The fuzzed replies come as RTU frames from a local device, or as Modbus TCP from a gateway.
Link OpenLink(int) { return kt9m_fuzz::gModbusTcp ? Link::ModbusTcp : Link::Device; }
}  // namespace rs232
