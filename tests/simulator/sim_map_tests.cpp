// The simulator answers reads, writes and bad requests exactly as the register map says.
#include <string>
#include <vector>

#include "sim_test_util.h"

namespace kt9m_test {
namespace {

// Checks Crc16 against the known Modbus check value for the nine ASCII digits, then checks that
// MakeRequest builds a whole framed read of one register at 0x1F00 from device 1, with its two CRC
// bytes at the end.
TEST(SimFrame, CrcMatchesTheModbusCheckValueAndExample) {
  const std::string digits = "123456789";
  EXPECT_EQ(sim::Crc16({reinterpret_cast<const uint8_t*>(digits.data()), digits.size()}), 0x4B37);
  EXPECT_EQ(sim::Hex(sim::MakeRequest(1, 3, 0x1F00, 1)), "01 03 1F 00 00 01 83 DE");
}

// Adds nothing to SimLineTest, so these tests run over the same line-backed session under their
// own fixture name.
class SimMap : public SimLineTest {};

// The register values expected from address upward; the size of expected is also the register
// count that is requested.
struct ReadCase {
  const char* what;
  uint16_t address;
  std::vector<uint16_t> expected;
};

TEST_F(SimMap, ReadsGiveTheDefaultsOfTheMap) {
  const ReadCase cases[] = {
      {"identification: hardware 0x61, firmware 5", 0x1F00, {0x6105}},
      {"LED flag", 0x0000, {0}},
      {"PV offsets", 0x0006, {0, 0, 0, 0, 0}},
      {"AL1 set points (50.0)", 0x000B, {500, 500, 500, 500, 500}},
      {"AL2 set points (100.0)", 0x0010, {1000, 1000, 1000, 1000, 1000}},
      {"AL1 function, mode, HY", 0x0015, {1, 0, 1}},
      {"channel count, scan time", 0x001C, {5, 2}},
      {"device ID, baud code, format code", 0x001E, {1, 0, 0}},
      {"input types", 0x0022, {1, 1, 1, 1, 1}},
      {"units (degrees C)", 0x0027, {1, 1, 1, 1, 1}},
      {"decimal points", 0x002C, {1, 1, 1, 1, 1}},
      {"linear low/high interleaved", 0x0031, {0, 1000, 0, 1000, 0, 1000, 0, 1000, 0, 1000}},
      {"cuts", 0x003B, {0, 0, 0, 0, 0}},
      {"LED 8", 0x0040, {0}},
      {"special settings", 0x1100, {0, 0}},
      {"N.Hi/N.Lo option (firmware 5)", 0x1102, {0}},
      {"I2C block", 0x1700, {0, 0, 100, 5}},
      {"Tr offset", 0x180C, {0}},
      {"calibration points of channel 1", 0x180D, {400, 2000, 0, 0, 0, 500, 0, 100}},
      {"calibration points of channel 5", 0x182D, {400, 2000, 0, 0, 0, 500, 0, 100}},
      {"initialize command reads 0", 0x1F04, {0}},
  };
  // A read reply is the ID, function and byte count, two bytes per register, then two CRC bytes.
  // The five PV offsets, for example, give 3 + 10 + 2 = 15 bytes. Asserting the size first ends
  // the case on an empty or short reply before the hex is compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const sim::Bytes reply = Read(1, c.address, static_cast<uint16_t>(c.expected.size()));
    ASSERT_EQ(reply.size(), 5 + 2 * c.expected.size());
    EXPECT_EQ(sim::Hex(reply), sim::Hex(sim::MakeReadReply(1, 3, c.expected)));
  }
}

TEST_F(SimMap, WholeParameterBlockAndLiveBlocksAreReadable) {
  // Reply byte 2 is the byte count, so the whole parameter block of 65 registers gives 130 there
  // and a reply of 135 bytes. Only size, count and CRC are checked, because live values such as
  // ADC counts are not fixed.
  for (auto [address, count] : {std::pair<uint16_t, uint16_t>{0, 65}, {0x1005, 2}, {0x1800, 10}, {0x180A, 3}}) {
    SCOPED_TRACE(address);
    const sim::Bytes reply = Read(1, address, count);
    ASSERT_EQ(reply.size(), 5u + 2 * count);
    EXPECT_EQ(reply[2], 2 * count);
    EXPECT_TRUE(sim::CrcOk(reply));
  }
  // Function code 4 reads the same registers.
  EXPECT_EQ(sim::Hex(Exchange(sim::MakeRequest(1, 4, 0x1F00, 1), 7)), sim::Hex(sim::MakeReadReply(1, 4, std::vector<uint16_t>{0x6105})));
}

struct RefusedCase {
  const char* what;
  sim::Bytes request;
  uint8_t code;
};

// Lets a case carry a hand-built frame of any shape, such as function 16 with its byte count and
// data, or function 17 with nothing after the function code.
sim::Bytes Framed(sim::Bytes head) {
  sim::AppendCrc(head);
  return head;
}

TEST_F(SimMap, BadRequestsGetTheirExceptionAndChangeNothing) {
  const RefusedCase cases[] = {
      {"read coils: function 1", sim::MakeRequest(1, 1, 0x0000, 1), 1},
      {"write multiple registers: function 16", Framed({1, 16, 0, 6, 0, 1, 2, 0, 9}), 1},
      {"report slave ID: function 17", Framed({1, 17}), 1},
      {"read past the parameter block", sim::MakeRequest(1, 3, 0x0041, 1), 2},
      {"read of a gap in the map", sim::MakeRequest(1, 3, 0x1F01, 1), 2},
      {"read running into a gap", sim::MakeRequest(1, 3, 0x1F00, 2), 2},
      {"read of the block running past 64", sim::MakeRequest(1, 3, 0x003C, 6), 2},
      {"read count 0", sim::MakeRequest(1, 3, 0x0000, 0), 3},
      {"read count 126", sim::MakeRequest(1, 3, 0x0000, 126), 3},
      {"write of the identification", sim::MakeRequest(1, 6, 0x1F00, 1), 2},
      {"write of the alarm status", sim::MakeRequest(1, 6, 0x1005, 1), 2},
      {"write of an ADC count", sim::MakeRequest(1, 6, 0x1800, 1), 2},
      {"write outside the map", sim::MakeRequest(1, 6, 0x0041, 1), 2},
      {"device ID 0", sim::MakeRequest(1, 6, 30, 0), 3},
      {"device ID 248", sim::MakeRequest(1, 6, 30, 248), 3},
      {"baud code 5", sim::MakeRequest(1, 6, 31, 5), 3},
      {"115200 with firmware 5", sim::MakeRequest(1, 6, 31, 4), 3},
      {"format code 4", sim::MakeRequest(1, 6, 32, 4), 3},
      {"wrong initialize key", sim::MakeRequest(1, 6, 0x1F04, 0x1234), 3},
      {"scan command by function 6", sim::MakeRequest(1, 6, 0x1F03, 0xFF00), 2},
      {"function 5 elsewhere than the scan coil", sim::MakeRequest(1, 5, 0x1F04, 0xFF00), 2},
      {"unknown scan command value", sim::MakeRequest(1, 5, 0x1F03, 0x1234), 3},
  };
  // Each refused request gets a five-byte exception reply. Code 1 is for a function that is not
  // served, 2 for an address that is outside the map or not writable, and 3 for a bad count or
  // value. Heard but not acted means the device took the request as its own and changed nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const sim::Bytes reply = Exchange(c.request, 5);
    EXPECT_EQ(sim::Hex(reply), sim::Hex(sim::MakeException(1, c.request[1], c.code)));
    const auto entry = log().Last();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->heard);
    EXPECT_FALSE(entry->acted);
  }
  // Checked after every case, so none of the refused ID, baud, format, scan or initialize requests
  // took effect.
  EXPECT_EQ(Reg(30), 1);
  EXPECT_EQ(Reg(31), 0);
  EXPECT_EQ(Reg(32), 0);
  EXPECT_FALSE(instrument().InService());
  EXPECT_EQ(instrument().ResetCount(), 0);
}

TEST_F(SimMap, WritesAreEchoedAndReadBack) {
  const std::pair<uint16_t, uint16_t> writes[] = {
      {0x0006, 0xFFFB}, {0x000B, 1234}, {0x0017, 0xFFFF}, {0x001B, 2}, {0x0021, 7},   {0x0035, 0x8000},
      {0x0040, 1},      {0x1102, 1},    {0x1702, 250},    {0x1703, 9},  {0x1815, 400}, {0x1834, 2000},
  };
  // A good write's reply is the request itself. Values such as 0xFFFB and 0x8000 come back as the
  // same raw 16-bit word.
  for (auto [address, value] : writes) {
    SCOPED_TRACE(address);
    const sim::Bytes request = sim::MakeRequest(1, 6, address, value);
    EXPECT_EQ(sim::Hex(Write(1, address, value)), sim::Hex(request));
    EXPECT_EQ(Reg(address), value);
  }
  // The filter register took 9 in the loop above, but 10 is refused with code 3.
  EXPECT_EQ(sim::Hex(Write(1, 0x1703, 10)), sim::Hex(sim::MakeException(1, 6, 3))) << "filter is 0 to 9";
}

class SimOldFirmware : public SimLineTest {
  SessionOptions Options() override {
    SessionOptions o;
    o.config.firmware = 4;
    return o;
  }
};

// With firmware 4 the identification word ends in 4. 0x1102 is now outside the map, so a
// three-register read from 0x1100 runs into it and gets code 2, and baud code 4 is a bad value.
TEST_F(SimOldFirmware, HasNoNHiNLoRegisterAndNo115200) {
  EXPECT_EQ(Reg(0x1F00), 0x6104);
  EXPECT_EQ(sim::Hex(Read(1, 0x1102, 1)), sim::Hex(sim::MakeException(1, 3, 2)));
  EXPECT_EQ(sim::Hex(Read(1, 0x1100, 3)), sim::Hex(sim::MakeException(1, 3, 2)));
  EXPECT_EQ(sim::Hex(Write(1, 31, 4)), sim::Hex(sim::MakeException(1, 6, 3)));
}

}  // namespace
}  // namespace kt9m_test
