// The frame module: the CRC, the request as it goes out and the verdict on every kind of reply,
// including those no line can hand the transaction (more bytes than awaited).
#include "modbus_frame.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the CRC by the check value alone, not by the module's own builder.
Bytes WithCrc(Bytes head) {
  // The CRC's low byte is appended first and its high byte second. This is the order of the
  // literal frames in these tests, where 83 DE closes the request to read one register at 0x1F00.
  const uint16_t crc = Cal_CRC_16(head.data(), static_cast<int>(head.size()));
  head.push_back(static_cast<uint8_t>(crc & 0xFF));
  head.push_back(static_cast<uint8_t>(crc >> 8));
  return head;
}

// The buffer starts at MB_MAX_FRAME_LEN so the builder has room for any frame. It is then cut to
// the length MB_Build_Request returns, so comparisons see only the bytes that would go out.
Bytes Request(int deviceId, int functionCode, int address, int countOrValue) {
  Bytes tx(MB_MAX_FRAME_LEN);
  tx.resize(static_cast<size_t>(MB_Build_Request(MB_FRAMING_RTU, tx.data(), deviceId, functionCode, address, countOrValue)));
  return tx;
}

}  // namespace

// Both the whole-buffer CRC and the byte-by-byte steps from a seed of 0xFFFF give 0x4B37 over
// "123456789". So Cal_CRC_8 is one step of the same sum, and change_to_TX_ver only swaps the two
// bytes.
TEST(FrameCrc, CheckValueStepsSwapAndVerify) {
  const std::string digits = "123456789";
  EXPECT_EQ(Cal_CRC_16(reinterpret_cast<const uint8_t*>(digits.data()), 9), 0x4B37);
  uint16_t crc = 0xFFFF;
  for (char c : digits) crc = Cal_CRC_8(crc, static_cast<uint8_t>(c));
  EXPECT_EQ(crc, 0x4B37);
  EXPECT_EQ(change_to_TX_ver(0x1234), 0x3412);
  EXPECT_EQ(change_to_TX_ver(0x00FF), 0xFF00);

  struct Case {
    const char* what;
    Bytes frame;
    int expected;
  };
  // Verify_CRC_16 gives 1 for a good frame, -1 when the low byte differs and -2 when only the high
  // byte differs. When both bytes are wrong it reports -1, so the low byte is judged first. The
  // changed data byte here also shows up as -1.
  const Case cases[] = {
      {"good", {0x01, 0x03, 0x1F, 0x00, 0x00, 0x01, 0x83, 0xDE}, 1},
      {"low byte wrong", {0x01, 0x03, 0x1F, 0x00, 0x00, 0x01, 0x84, 0xDE}, -1},
      {"high byte wrong", {0x01, 0x03, 0x1F, 0x00, 0x00, 0x01, 0x83, 0xDF}, -2},
      {"both wrong", {0x01, 0x03, 0x1F, 0x00, 0x00, 0x01, 0xDE, 0x83}, -1},
      {"data changed", {0x01, 0x03, 0x1F, 0x01, 0x00, 0x01, 0x83, 0xDE}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Verify_CRC_16(c.frame.data(), static_cast<int>(c.frame.size())), c.expected);
  }
}

TEST(FrameRequest, BytesAndLengthsAsTheInstrumentAwaitsThem) {
  // Device 1, function 3, address 0x1F00, count 1: the two-byte fields go high byte first, then
  // the CRC.
  EXPECT_EQ(Request(1, 3, 0x1F00, 1), (Bytes{0x01, 0x03, 0x1F, 0x00, 0x00, 0x01, 0x83, 0xDE}));
  // Only the low bits of each argument go out; minus one as FF FF.
  EXPECT_EQ(Request(0x101, 0x106, 0x10005, -1), WithCrc({0x01, 0x06, 0x00, 0x05, 0xFF, 0xFF}));
  // A read reply is 3 head bytes, 2 per register and 2 CRC bytes: 5 registers give 3 + 10 + 2 =
  // 15. The largest function-4 read comes to 255 bytes, and the largest function-3 read must still
  // fit MB_MAX_FRAME_LEN.
  EXPECT_EQ(MB_Reply_Length(MB_FRAMING_RTU, 3, 5), 15);
  EXPECT_EQ(MB_Reply_Length(MB_FRAMING_RTU, 4, MB_MAX_READ_COUNT), 255);
  EXPECT_LE(MB_Reply_Length(MB_FRAMING_RTU, 3, MB_MAX_READ_COUNT), MB_MAX_FRAME_LEN);
  // A write reply is the 8-byte echo whatever the value; an exception is id, function, code and 2
  // CRC bytes.
  EXPECT_EQ(MB_Reply_Length(MB_FRAMING_RTU, 6, 7), 8);
  EXPECT_EQ(MB_Exception_Length(MB_FRAMING_RTU), 5);
}

// A head cut short says nothing it does not carry, and never reads past the bytes it was given.
TEST(FrameHead, FieldsOnlyWhereTheBytesCame) {
  // Each field stays -1 until the byte that carries it has arrived. The exception code is read
  // only when the function has its high bit set (0x83), and the byte count only for a read (10
  // from 0x0A).
  const uint8_t exception[] = {0x07, 0x83, 0x02};
  const uint8_t read[] = {0x07, 0x03, 0x0A};
  struct Case {
    const uint8_t* frame;
    int length;
    MB_Head head;
  } cases[] = {
      {read, 0, {-1, -1, -1, -1}},        {read, 1, {7, -1, -1, -1}},      {read, 2, {7, 3, -1, -1}},
      {read, 3, {7, 3, -1, 10}},          {exception, 2, {7, 0x83, -1, -1}}, {exception, 3, {7, 0x83, 2, -1}},
  };
  for (const Case& c : cases) {
    // frame[1] is taken from the full three-byte array, so the label can be built even for a
    // length of 0.
    SCOPED_TRACE(std::to_string(c.frame[1]) + " of " + std::to_string(c.length) + " bytes");
    const MB_Head h = MB_Frame_Head(MB_FRAMING_RTU, c.frame, c.length);
    EXPECT_EQ(h.deviceId, c.head.deviceId);
    EXPECT_EQ(h.function, c.head.function);
    EXPECT_EQ(h.exceptionCode, c.head.exceptionCode);
    EXPECT_EQ(h.byteCount, c.head.byteCount);
  }
}

// One row of the reply table; check is 0 where the verdict was reached before the CRC was asked.
struct ReplyCase {
  const char* what;
  int functionCode;
  int countOrValue;
  Bytes reply;
  // Values other than -1 stand for what the read returned: 0 for nothing, and a negative number
  // for a failed read.
  int got;  // what the read returned; -1 for the reply's size
  int verdict;
  int check;          // the CRC verifier's result where it was asked
  int exceptionCode;  // of the reply's head
  bool wholeException;  // what the link is told: stop reading, an exception is complete
};

// gtest prints a parameter through this overload, so a failing row shows its label instead of a
// byte dump.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.what; }

class FrameReply : public ::testing::TestWithParam<ReplyCase> {};

// The request always goes to device 1 at 0x0010, so the reply rows are written against that
// address.
TEST_P(FrameReply, Verdict) {
  const ReplyCase& c = GetParam();
  const Bytes tx = Request(1, c.functionCode, 0x0010, c.countOrValue);
  Bytes rx = c.reply;
  const int got = c.got == -1 ? static_cast<int>(rx.size()) : c.got;
  // rx is padded with zeros to a full receive buffer, while got alone says how many bytes arrived.
  rx.resize(MB_MAX_FRAME_LEN, 0);
  const MB_Reply_Check r = MB_Check_Reply(MB_FRAMING_RTU, tx.data(), static_cast<int>(tx.size()), rx.data(), got, c.countOrValue);
  EXPECT_EQ(r.verdict, c.verdict);
  EXPECT_EQ(r.check, c.check);
  // The request's head is parsed from tx whatever the reply held, so these fields hold on every
  // row.
  EXPECT_EQ(r.request.deviceId, 1);
  EXPECT_EQ(r.request.function, c.functionCode);
  EXPECT_EQ(r.reply.exceptionCode, c.exceptionCode);
  EXPECT_EQ(MB_Is_Exception_Reply(MB_FRAMING_RTU, rx.data(), got), c.wholeException);
  if (c.verdict == MB_REPLY_OK && MB_Is_Read_Function(c.functionCode)) {
    // The vector holds one more slot than registers asked, filled with -7. For the good read
    // (count 2) it has 3 slots: index 0 must be 0x8000 and index 1 must be 0xFFFF, both unsigned.
    // Slot 2 must still be -7, showing that nothing was written past the count.
    std::vector<int32_t> values(static_cast<size_t>(c.countOrValue) + 1, -7);
    MB_Reply_Registers(MB_FRAMING_RTU, rx.data(), c.countOrValue, values.data());
    EXPECT_EQ(values[0], 0x8000);
    EXPECT_EQ(values[static_cast<size_t>(c.countOrValue) - 1], 0xFFFF) << "registers come back unsigned";
    EXPECT_EQ(values.back(), -7) << "nothing past the registers asked for";
  }
}

// Flips the masked bits of one byte. In kGoodRead, index 7 and 8 are the CRC's low and high bytes,
// and index 4 is a data byte.
Bytes Damaged(Bytes frame, size_t at, uint8_t mask) {
  frame[at] ^= mask;
  return frame;
}

// Id 1, function 3, byte count 4, registers 0x8000 and 0xFFFF: 9 bytes, the RTU reply length for 2
// registers. kGoodEcho repeats a write of 7 to 0x0010.
const Bytes kGoodRead = WithCrc({0x01, 0x03, 0x04, 0x80, 0x00, 0xFF, 0xFF});
const Bytes kGoodEcho = WithCrc({0x01, 0x06, 0x00, 0x10, 0x00, 0x07});

// Length is judged before the CRC, so an over-long reply is refused even with a good CRC over all
// its bytes. An exception padded to 7 bytes, the awaited length for 1 register, counts as another
// function with check 1. Only a 5-byte exception with a good CRC tells the link to stop reading.
INSTANTIATE_TEST_SUITE_P(
    Replies, FrameReply,
    ::testing::Values(
        ReplyCase{"good read", 3, 2, kGoodRead, -1, MB_REPLY_OK, 1, -1, false},
        ReplyCase{"good echo", 6, 7, kGoodEcho, -1, MB_REPLY_OK, 1, -1, false},
        ReplyCase{"nothing came", 3, 2, {}, 0, MB_REPLY_WRONG_LENGTH, 0, -1, false},
        ReplyCase{"the read failed", 3, 2, {}, -5, MB_REPLY_WRONG_LENGTH, 0, -1, false},
        ReplyCase{"short", 3, 2, {0x01, 0x03, 0x04}, -1, MB_REPLY_WRONG_LENGTH, 0, -1, false},
        ReplyCase{"one byte short", 3, 2, Bytes(kGoodRead.begin(), kGoodRead.end() - 1), -1, MB_REPLY_WRONG_LENGTH, 0,
                  -1, false},
        ReplyCase{"over-long, even with a good CRC over all", 3, 2,
                  WithCrc({0x01, 0x03, 0x04, 0x80, 0x00, 0xFF, 0xFF, 0x00}), -1, MB_REPLY_WRONG_LENGTH, 0, -1, false},
        ReplyCase{"over-long echo", 6, 7, [] { Bytes b = kGoodEcho; b.push_back(0); return b; }(), -1,
                  MB_REPLY_WRONG_LENGTH, 0, -1, false},
        ReplyCase{"CRC low byte wrong", 3, 2, Damaged(kGoodRead, 7, 0x01), -1, MB_REPLY_BAD_CHECK, -1, -1, false},
        ReplyCase{"CRC high byte wrong", 3, 2, Damaged(kGoodRead, 8, 0x80), -1, MB_REPLY_BAD_CHECK, -2, -1, false},
        ReplyCase{"a register changed on the line", 3, 2, Damaged(kGoodRead, 4, 0x10), -1, MB_REPLY_BAD_CHECK, -1, -1,
                  false},
        ReplyCase{"another device", 3, 2, WithCrc({0x02, 0x03, 0x04, 0x80, 0x00, 0xFF, 0xFF}), -1,
                  MB_REPLY_OTHER_DEVICE, 1, -1, false},
        ReplyCase{"another function", 3, 2, WithCrc({0x01, 0x04, 0x04, 0x80, 0x00, 0xFF, 0xFF}), -1,
                  MB_REPLY_OTHER_FUNCTION, 1, -1, false},
        ReplyCase{"an exception of the awaited length is another function", 3, 1, WithCrc({0x01, 0x83, 0x02, 0x00, 0x00}),
                  -1, MB_REPLY_OTHER_FUNCTION, 1, 2, false},
        ReplyCase{"echo from another device", 6, 7, WithCrc({0x02, 0x06, 0x00, 0x10, 0x00, 0x07}), -1,
                  MB_REPLY_OTHER_DEVICE, 1, -1, false},
        ReplyCase{"byte count below the registers", 3, 2, WithCrc({0x01, 0x03, 0x02, 0x80, 0x00, 0xFF, 0xFF}), -1,
                  MB_REPLY_BYTE_COUNT, 1, -1, false},
        ReplyCase{"byte count 0", 3, 2, WithCrc({0x01, 0x03, 0x00, 0x80, 0x00, 0xFF, 0xFF}), -1, MB_REPLY_BYTE_COUNT,
                  1, -1, false},
        ReplyCase{"echo of another value", 6, 7, WithCrc({0x01, 0x06, 0x00, 0x10, 0x00, 0x08}), -1,
                  MB_REPLY_NOT_ECHO, 1, -1, false},
        ReplyCase{"exception 1", 3, 2, WithCrc({0x01, 0x83, 0x01}), -1, MB_REPLY_EXCEPTION, 0, 1, true},
        ReplyCase{"exception 2", 3, 2, WithCrc({0x01, 0x83, 0x02}), -1, MB_REPLY_EXCEPTION, 0, 2, true},
        ReplyCase{"exception 3 to a write", 6, 7, WithCrc({0x01, 0x86, 0x03}), -1, MB_REPLY_EXCEPTION, 0, 3, true},
        ReplyCase{"exception 4", 3, 2, WithCrc({0x01, 0x83, 0x04}), -1, MB_REPLY_EXCEPTION, 0, 4, true},
        ReplyCase{"exception 5", 3, 2, WithCrc({0x01, 0x83, 0x05}), -1, MB_REPLY_EXCEPTION, 0, 5, true},
        ReplyCase{"exception 6", 3, 2, WithCrc({0x01, 0x83, 0x06}), -1, MB_REPLY_EXCEPTION, 0, 6, true},
        // Told as an exception all the same, but the link must not end a read on it.
        ReplyCase{"exception with a wrong CRC", 3, 2, {0x01, 0x83, 0x02, 0x00, 0x00}, -1, MB_REPLY_EXCEPTION, 0, 2,
                  false},
        ReplyCase{"exception cut short", 3, 2, {0x01, 0x83, 0x02, 0xC0}, -1, MB_REPLY_WRONG_LENGTH, 0, 2, false},
        ReplyCase{"five bytes that are no exception", 3, 2, WithCrc({0x01, 0x03, 0x02}), -1, MB_REPLY_WRONG_LENGTH, 0,
                  -1, false}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) {
      std::string name;
      // Parameter names may hold only letters, digits and underscores, so every other character
      // becomes '_'. The cast to unsigned char keeps isalnum defined for bytes above 127.
      for (const char* p = info.param.what; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// ---- Modbus TCP ------------------------------------------------------------------------------

namespace {

// An MBAP frame built by hand: header fields given, the length field counted from the PDU.
Bytes Mbap(uint16_t transaction, uint8_t unit, Bytes pdu, uint16_t protocol = 0) {
  // The length field counts the unit byte as well as the PDU, hence the +1. A 6-byte PDU gives 7,
  // sent as 00 07, high byte first like the other header fields.
  const size_t following = pdu.size() + 1;
  Bytes frame(MB_MBAP_HEADER_LEN + pdu.size());
  frame[0] = static_cast<uint8_t>(transaction >> 8);
  frame[1] = static_cast<uint8_t>(transaction & 0xFF);
  frame[2] = static_cast<uint8_t>(protocol >> 8);
  frame[3] = static_cast<uint8_t>(protocol & 0xFF);
  frame[4] = static_cast<uint8_t>(following >> 8);
  frame[5] = static_cast<uint8_t>(following & 0xFF);
  // The unit byte closes the header; the PDU follows it.
  frame[6] = unit;
  for (size_t i = 0; i < pdu.size(); ++i) frame[MB_MBAP_HEADER_LEN + i] = pdu[i];
  return frame;
}

// Same as Request but with MBAP framing, which carries no CRC.
Bytes MbapRequest(int deviceId, int functionCode, int address, int countOrValue) {
  Bytes tx(MB_MAX_FRAME_LEN);
  tx.resize(static_cast<size_t>(MB_Build_Request(MB_FRAMING_MBAP, tx.data(), deviceId, functionCode, address, countOrValue)));
  return tx;
}

}  // namespace

TEST(FrameMbap, RequestsCarryTheUnitAndACountingTransactionIdentifier) {
  // The transaction counter is shared state: each build uses it and then counts on. The three
  // requests carry 0xFFFE, 0xFFFF and then 0x0000 after the wrap, and unit 0x107 goes out as 7.
  MB_Mbap_Set_Next_Transaction(0xFFFE);
  EXPECT_EQ(MbapRequest(7, 3, 0x1F00, 5), Mbap(0xFFFE, 7, {0x03, 0x1F, 0x00, 0x00, 0x05}));
  EXPECT_EQ(MbapRequest(7, 6, 0x0005, -1), Mbap(0xFFFF, 7, {0x06, 0x00, 0x05, 0xFF, 0xFF}));
  EXPECT_EQ(MbapRequest(0x107, 3, 0, 1), Mbap(0x0000, 7, {0x03, 0x00, 0x00, 0x00, 0x01})) << "wraps; unit's low 8 bits";
  // 7 header bytes, function and byte count, then 10 data bytes for 5 registers. The write echo is
  // 12 bytes and an exception 9.
  EXPECT_EQ(MB_Reply_Length(MB_FRAMING_MBAP, 3, 5), 7 + 2 + 10);
  EXPECT_EQ(MB_Reply_Length(MB_FRAMING_MBAP, 6, 7), 12);
  EXPECT_LE(MB_Reply_Length(MB_FRAMING_MBAP, 3, MB_MAX_READ_COUNT), MB_MAX_FRAME_LEN);
  EXPECT_EQ(MB_Exception_Length(MB_FRAMING_MBAP), 9);
  // The unit in the header is the device id; the exception code follows the function byte.
  const Bytes head = Mbap(0x0102, 9, {0x83, 0x0B});
  const MB_Head h = MB_Frame_Head(MB_FRAMING_MBAP, head.data(), static_cast<int>(head.size()));
  EXPECT_EQ(h.deviceId, 9);
  EXPECT_EQ(h.function, 0x83);
  EXPECT_EQ(h.exceptionCode, 0x0B);
}

// The header stands where RTU's CRC stands: a reply that fails it is not taken, and one that
// answers an earlier request (another transaction identifier) is the commonest such reply.
TEST(FrameMbap, VerdictOnRepliesChecksTheHeaderAndTheTransaction) {
  // The rows differ only in reply, so each failure is traced to one header field or head check.
  struct Case {
    const char* what;
    int functionCode;
    Bytes reply;  // transaction 0x0042 is the request's
    int verdict;
    int check;
    bool wholeException;
  };
  const Case cases[] = {
      {"good read", 3, Mbap(0x42, 1, {0x03, 0x04, 0x80, 0x00, 0xFF, 0xFF}), MB_REPLY_OK, 1, false},
      {"good echo", 6, Mbap(0x42, 1, {0x06, 0x00, 0x10, 0x00, 0x02}), MB_REPLY_OK, 1, false},
      {"answer to an earlier request", 3, Mbap(0x41, 1, {0x03, 0x04, 0x80, 0x00, 0xFF, 0xFF}), MB_REPLY_BAD_CHECK,
       MB_MBAP_TRANSACTION, false},
      {"protocol identifier not 0", 3, Mbap(0x42, 1, {0x03, 0x04, 0x80, 0x00, 0xFF, 0xFF}, 1), MB_REPLY_BAD_CHECK,
       MB_MBAP_PROTOCOL, false},
      {"length field wrong", 3,
       [] {
         // The PDU is 6 bytes, so the true length field is 7; writing 9 makes the header disagree
         // with the bytes that came.
         Bytes b = Mbap(0x42, 1, {0x03, 0x04, 0x80, 0x00, 0xFF, 0xFF});
         b[5] = 9;
         return b;
       }(),
       MB_REPLY_BAD_CHECK, MB_MBAP_LENGTH, false},
      {"another unit", 3, Mbap(0x42, 2, {0x03, 0x04, 0x80, 0x00, 0xFF, 0xFF}), MB_REPLY_OTHER_DEVICE, 1, false},
      {"echo of another value", 6, Mbap(0x42, 1, {0x06, 0x00, 0x10, 0x00, 0x03}), MB_REPLY_NOT_ECHO, 1, false},
      {"gateway: no path", 3, Mbap(0x42, 1, {0x83, 0x0A}), MB_REPLY_EXCEPTION, 0, true},
      {"gateway: device did not answer", 3, Mbap(0x42, 1, {0x83, 0x0B}), MB_REPLY_EXCEPTION, 0, true},
      {"an earlier request's exception ends no read", 3, Mbap(0x41, 1, {0x83, 0x0B}), MB_REPLY_EXCEPTION, 0, false},
      {"short", 3, Mbap(0x42, 1, {0x03, 0x04, 0x80}), MB_REPLY_WRONG_LENGTH, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter is set again before each row so the request carries 0x0042, whatever earlier
    // rows and tests left in it.
    MB_Mbap_Set_Next_Transaction(0x42);
    const Bytes tx = MbapRequest(1, c.functionCode, 0x0010, 2);
    Bytes rx = c.reply;
    const int got = static_cast<int>(rx.size());
    rx.resize(MB_MAX_FRAME_LEN, 0);
    const MB_Reply_Check r = MB_Check_Reply(MB_FRAMING_MBAP, tx.data(), static_cast<int>(tx.size()), rx.data(), got, 2);
    EXPECT_EQ(r.verdict, c.verdict);
    EXPECT_EQ(r.check, c.check);
    // An exception answering transaction 0x41 is still given as an exception, but it must not end
    // the read for 0x42.
    EXPECT_EQ(MB_Is_Exception_Reply(MB_FRAMING_MBAP, rx.data(), got), c.wholeException);
    // Where the check is negative, the framing must give a non-null result for that code.
    if (c.check < 0) {
      EXPECT_NE(MB_FRAMING_MBAP.check_fault(c.check), nullptr);
    }
    // Only function 3 rows are decoded, into two slots for the two registers asked.
    if (r.verdict == MB_REPLY_OK && c.functionCode == 3) {
      int32_t values[2] = {-7, -7};
      MB_Reply_Registers(MB_FRAMING_MBAP, rx.data(), 2, values);
      EXPECT_EQ(values[0], 0x8000);
      EXPECT_EQ(values[1], 0xFFFF);
    }
  }
}
