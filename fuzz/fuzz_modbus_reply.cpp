// Fuzz target: any reply bytes to a read or write of any count, through the whole transaction.
#include <cstdint>
#include <string>

#include "fake_line.h"
#include "fuzz_support.h"
#include "modbus.h"
#include "modbus_link.h"

namespace {

constexpr int kCanary = -7;
constexpr int kFunctionCodes[4] = {3, 4, 5, 6};

}  // namespace

// Input: function code selector (bit 2: the reply is read until complete instead of after the
// delay; bit 3: the line is a Modbus TCP gateway, whose replies carry the MBAP header and the
// transaction identifier 0x1234), count (reads) or value byte (writes), address byte, then the
// reply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kt9m_fuzz::Broken;
  kt9m_fuzz::EnterWorkFolder();
  if (size < 3) return 0;
  const int fc = kFunctionCodes[data[0] & 3];
  const bool read = fc == 3 || fc == 4;
  const int countOrValue = read ? 1 + data[1] % 125 : data[1] * 257;
  const uint8_t* reply = data + 3;
  const size_t replySize = size - 3;
  const bool tcp = (data[0] & 8) != 0;
  kt9m_fuzz::SetReply(reply, replySize, tcp);
  MB_Mbap_Set_Next_Transaction(0x1234);
  int at = tcp ? MB_MBAP_HEADER_LEN - 1 : 0;  // where the reply's device ID stands
  Mobus_Set_Reply_Mode((data[0] & 4) ? MB_REPLY_WHEN_COMPLETE : MB_REPLY_AFTER_DELAY, 0);

  int32_t values[126];
  for (int32_t& v : values) v = kCanary;
  const int r = Mobus_RW_datas_COM(1, 1, fc, data[2] * 256, countOrValue, 0.0f, values);

  if (r != 1 && r != -1 && r != -2 && r != -3 && r != -4 && r != MB_OTHER_REPLY)
    Broken("status " + std::to_string(r) + " outside 1, -1 to -4 and MB_OTHER_REPLY");
  // On a line found to echo, the reply follows the request's own bytes.
  if (MB_Port_Echoes(1)) at += 8;
  // Only the asked device's answer to the asked function is taken.
  if (r == 1 && (reply[at] != 1 || reply[at + 1] != fc)) Broken("a reply of another device or function taken");
  if (r == 1 && tcp && (reply[0] != 0x12 || reply[1] != 0x34)) Broken("a reply to another transaction taken");
  if (!Mobus_request_sent()) Broken("a request on a working line counted as not sent");
  const int decoded = (read && r == 1) ? countOrValue : 0;
  for (int i = 0; i < 126; i++) {
    if (i >= decoded && values[i] != kCanary) Broken("register " + std::to_string(i) + " written outside a good read");
    if (i < decoded && (values[i] < 0 || values[i] > 65535)) Broken("register outside 0 to 65535");
  }
  if (read && r == 1 && reply[at + 2] != 2 * countOrValue) Broken("a byte count other than twice the count was taken");
  return 0;
}
