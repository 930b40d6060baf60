// The bytes of a Modbus exchange on the wire: RTU's CRC and framing, and what every framing shares.
#include "modbus_frame.h"

#include <algorithm>
#include <cstring>

namespace {

const int MB_WRITE_PDU_LEN = 5;      // function code, address and value: a request, and a write's echo
const int MB_EXCEPTION_PDU_LEN = 2;  // function code with bit 7 set, exception code

// RTU: the device ID, the function's bytes, their CRC low byte first.
int RTU_Seal(uint8_t* frame, int deviceId, int pduLength) {
  frame[0] = (uint8_t)(deviceId & 0xFF);
  const int length = 1 + pduLength;
  uint16_t crc = change_to_TX_ver(Cal_CRC_16(frame, length));
  frame[length] = (uint8_t)(crc >> 8);
  frame[length + 1] = (uint8_t)(crc & 0xFF);
  return length + 2;
}

// The echo of a write carries the request's CRC exactly when it carries its bytes, so equal CRC
// bytes stand for an equal echo.
bool RTU_Same_Echo(const uint8_t* request, const uint8_t* reply, int length) {
  return reply[length - 2] == request[length - 2] && reply[length - 1] == request[length - 1];
}

// Modbus TCP. The identifier counts up per request (and wraps), so a reply left over from an
// earlier request carries another one.
uint16_t gvMbap_Next = 1;
uint16_t gvMbap_Sent = 0;

int MBAP_Seal(uint8_t* frame, int deviceId, int pduLength) {
  gvMbap_Sent = gvMbap_Next++;
  const int following = 1 + pduLength;  // the unit identifier and the function's bytes
  frame[0] = (uint8_t)(gvMbap_Sent >> 8);
  frame[1] = (uint8_t)(gvMbap_Sent & 0xFF);
  frame[2] = 0;
  frame[3] = 0;
  frame[4] = (uint8_t)(following >> 8);
  frame[5] = (uint8_t)(following & 0xFF);
  frame[6] = (uint8_t)(deviceId & 0xFF);
  return MB_MBAP_HEADER_LEN + pduLength;
}

int MBAP_Verify(const uint8_t* frame, int length) {
  if (frame == nullptr || length < MB_MBAP_HEADER_LEN) return MB_MBAP_SHORT;
  if (frame[2] != 0 || frame[3] != 0) return MB_MBAP_PROTOCOL;
  if (frame[4] * 256 + frame[5] != length - 6) return MB_MBAP_LENGTH;
  if (frame[0] * 256 + frame[1] != gvMbap_Sent) return MB_MBAP_TRANSACTION;
  return 1;
}

// The header is checked by MBAP_Verify before this is asked; the echo is then the whole frame.
bool MBAP_Same_Echo(const uint8_t* request, const uint8_t* reply, int length) {
  return std::memcmp(request, reply, (size_t)length) == 0;
}

const char* MBAP_Check_Fault(int check) {
  switch (check) {
    case MB_MBAP_SHORT:
      return "shorter than the MBAP header";
    case MB_MBAP_PROTOCOL:
      return "protocol identifier not 0: not a Modbus TCP reply";
    case MB_MBAP_LENGTH:
      return "the MBAP length does not match the bytes that came";
    case MB_MBAP_TRANSACTION:
      return "transaction identifier not the request's: an answer to another request";
    default:
      return "MBAP header not sound";
  }
}

}  // namespace

const MB_Framing MB_FRAMING_RTU = {1, 2, RTU_Seal, Verify_CRC_16, RTU_Same_Echo, nullptr};
const MB_Framing MB_FRAMING_MBAP = {MB_MBAP_HEADER_LEN, 0, MBAP_Seal, MBAP_Verify, MBAP_Same_Echo, MBAP_Check_Fault};

void MB_Mbap_Set_Next_Transaction(uint16_t id) { gvMbap_Next = id; }

uint16_t Cal_CRC_8(uint16_t crc, uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; bit++) {
    bool carry = (crc & 0x0001) != 0;
    crc >>= 1;
    if (carry) crc ^= 0xA001;
  }
  return crc;
}

uint16_t Cal_CRC_16(const uint8_t* bytes, int length) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < length; i++) crc = Cal_CRC_8(crc, bytes[i]);
  return crc;
}

uint16_t change_to_TX_ver(uint16_t value) { return (uint16_t)(((value & 0xFF) << 8) | (value >> 8)); }

int Verify_CRC_16(const uint8_t* frame, int length) {
  if (frame == nullptr || length < 2) return -1;
  uint16_t crc = Cal_CRC_16(frame, length - 2);
  if (frame[length - 2] != (crc & 0xFF)) return -1;
  if (frame[length - 1] != (crc >> 8)) return -2;
  return 1;
}

bool MB_Is_Read_Function(int functionCode) { return functionCode == 3 || functionCode == 4; }
bool MB_Is_Write_Function(int functionCode) { return functionCode == 5 || functionCode == 6; }

int MB_Build_Request(const MB_Framing& f, uint8_t* tx, int deviceId, int functionCode, int address, int countOrValue) {
  uint8_t* pdu = tx + f.pduAt;
  pdu[0] = (uint8_t)(functionCode & 0xFF);
  pdu[1] = (uint8_t)((address >> 8) & 0xFF);
  pdu[2] = (uint8_t)(address & 0xFF);
  pdu[3] = (uint8_t)((countOrValue >> 8) & 0xFF);
  pdu[4] = (uint8_t)(countOrValue & 0xFF);
  return f.seal(tx, deviceId, MB_WRITE_PDU_LEN);
}

int MB_Reply_Length(const MB_Framing& f, int functionCode, int countOrValue) {
  // Function code, byte count and the registers; anything else is awaited as the echo.
  const int pdu = MB_Is_Read_Function(functionCode) ? 2 + 2 * countOrValue : MB_WRITE_PDU_LEN;
  return f.pduAt + pdu + f.checkLength;
}

int MB_Exception_Length(const MB_Framing& f) { return f.pduAt + MB_EXCEPTION_PDU_LEN + f.checkLength; }

MB_Head MB_Frame_Head(const MB_Framing& f, const uint8_t* frame, int length) {
  MB_Head head = {-1, -1, -1, -1};
  if (length >= f.pduAt) head.deviceId = frame[f.pduAt - 1];
  if (length >= f.pduAt + 1) head.function = frame[f.pduAt];
  if (length >= f.pduAt + 2) {
    if (head.function >= 0x80)
      head.exceptionCode = frame[f.pduAt + 1];
    else
      head.byteCount = frame[f.pduAt + 1];
  }
  return head;
}

namespace {

bool Has_Exception_Length(const MB_Framing& f, const uint8_t* rx, int got) {
  return got == MB_Exception_Length(f) && MB_Frame_Head(f, rx, got).exceptionCode >= 0;
}

}  // namespace

bool MB_Is_Exception_Reply(const MB_Framing& f, const uint8_t* rx, int got) {
  return Has_Exception_Length(f, rx, got) && f.verify(rx, got) == 1;
}

bool MB_Same_Echo(const uint8_t* tx, int txLength, const uint8_t* echo, int got) {
  return txLength > 0 && got == txLength && std::memcmp(tx, echo, (size_t)txLength) == 0;
}

bool MB_Begins_With_Request(const uint8_t* tx, int txLength, const uint8_t* rx, int got, int awaited) {
  const int whole = std::min(txLength, awaited);
  return whole > 0 && got >= whole && std::memcmp(tx, rx, (size_t)std::min(got, txLength)) == 0;
}

MB_Reply_Check MB_Check_Reply(const MB_Framing& f, const uint8_t* tx, int txLength, const uint8_t* rx, int got,
                              int countOrValue) {
  MB_Reply_Check c = {MB_REPLY_OK, 0, MB_Frame_Head(f, tx, txLength), MB_Frame_Head(f, rx, got > 0 ? got : 0)};
  const int function = c.request.function;
  if (got != MB_Reply_Length(f, function, countOrValue)) {
    c.verdict = Has_Exception_Length(f, rx, got) ? MB_REPLY_EXCEPTION : MB_REPLY_WRONG_LENGTH;
    return c;
  }
  c.check = f.verify(rx, got);
  if (c.check != 1) {
    c.verdict = MB_REPLY_BAD_CHECK;
  } else if (c.reply.deviceId != c.request.deviceId) {
    c.verdict = MB_REPLY_OTHER_DEVICE;
  } else if (c.reply.function != function) {
    c.verdict = MB_REPLY_OTHER_FUNCTION;
  } else if (MB_Is_Read_Function(function) && (c.reply.byteCount < 2 || c.reply.byteCount != 2 * countOrValue)) {
    // Decoding part of the registers would leave the others as they were, shown as if just read.
    c.verdict = MB_REPLY_BYTE_COUNT;
  } else if (MB_Is_Write_Function(function) && !f.same_echo(tx, rx, got)) {
    c.verdict = MB_REPLY_NOT_ECHO;
  }
  return c;
}

void MB_Reply_Registers(const MB_Framing& f, const uint8_t* rx, int count, int32_t* values) {
  const uint8_t* registers = rx + f.pduAt + 2;
  for (int i = 0; i < count; i++) values[i] = registers[2 * i] * 256 + registers[2 * i + 1];
}
