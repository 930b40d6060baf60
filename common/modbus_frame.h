// The bytes of a Modbus exchange on the wire: the CRC, building a request, checking a reply and
// recognising an exception. The one place that knows where a field stands in a frame.
//
// Used, and calls running one way down to it: the link (modbus_link.h, how a reply is taken: it
// asks whether the bytes so far are a whole exception, and whether what came is the request's
// echo), the transaction (modbus.h, builds, checks
// and decodes through it), the traffic observer (traffic_log.h, reads the heads of the frames it
// is shown) and the simulator (the same CRC and request builder on the instrument's side). It
// uses nothing of theirs.
//
// A framing is a table (MB_Framing): where the function code stands and the framing's own bytes
// around it (RTU: the device ID before it, the CRC after it). Everything else here works through
// the table, so another framing of the same requests sits beside MB_FRAMING_RTU and the
// transaction stays as it is.
#pragma once

#include <cstdint>

// The CRC-16/MODBUS of RTU, under the names the system was designed with.
uint16_t Cal_CRC_16(const uint8_t* bytes, int length);
uint16_t Cal_CRC_8(uint16_t crc, uint8_t byte);
uint16_t change_to_TX_ver(uint16_t value);
// 1 when the frame's last two bytes are its CRC, -1 when the low byte differs, -2 when only the
// high byte differs.
int Verify_CRC_16(const uint8_t* frame, int length);

const int MB_MAX_READ_COUNT = 125;  // the most registers one reply can carry
const int MB_MAX_FRAME_LEN = 260;   // room for the longest request or reply of any framing here

// Exception codes a gateway sends for the device behind it.
const int MB_EXCEPTION_GATEWAY_PATH = 0x0A;    // no path to that device
const int MB_EXCEPTION_GATEWAY_TARGET = 0x0B;  // the device did not answer the gateway

bool MB_Is_Read_Function(int functionCode);   // 3 and 4: the reply carries registers
bool MB_Is_Write_Function(int functionCode);  // 5 and 6: the reply is the request's echo

struct MB_Framing {
  int pduAt;        // where the function code stands; the device ID is the byte before it
  int checkLength;  // the framing's bytes after the function's own
  // Puts the framing's bytes around the pduLength bytes from frame + pduAt; returns the length of
  // the whole frame.
  int (*seal)(uint8_t* frame, int deviceId, int pduLength);
  // 1 when the framing's own bytes say the frame came through sound, else the framing's own code
  // for what is wrong (for RTU, Verify_CRC_16's).
  int (*verify)(const uint8_t* frame, int length);
  // Whether a write's reply of the awaited length is the request's echo.
  bool (*same_echo)(const uint8_t* request, const uint8_t* reply, int length);
  // What a verify code other than 1 means, for the log; nullptr for RTU, whose CRC codes have
  // their own line there.
  const char* (*check_fault)(int check);
};
// Modbus RTU: device ID, function, data, CRC-16 low byte first.
extern const MB_Framing MB_FRAMING_RTU;
// Modbus TCP: the MBAP header (transaction identifier, protocol identifier 0, the length of what
// follows it, the unit identifier, which carries the device ID), the function's bytes, no check
// bytes: TCP keeps the bytes sound. The reply must carry the transaction identifier of the
// request sealed last, so a late answer to an earlier request is never taken for this one.
extern const MB_Framing MB_FRAMING_MBAP;
const int MB_MBAP_HEADER_LEN = 7;
// MBAP verify codes other than 1.
enum MB_Mbap_Check {
  MB_MBAP_SHORT = -1,            // fewer bytes than the header
  MB_MBAP_PROTOCOL = -2,         // a protocol identifier other than 0
  MB_MBAP_LENGTH = -3,           // the length field does not match the bytes that came
  MB_MBAP_TRANSACTION = -4,      // another transaction identifier than the request's
};
// The transaction identifier the next MBAP request gets; tests set it to see it wrap.
void MB_Mbap_Set_Next_Transaction(uint16_t id);

// Builds the request into tx (MB_MAX_FRAME_LEN bytes); returns its length. Only the low 8 bits of
// the device ID and the function code and the low 16 of the address and of count-or-value are
// sent: a negative value goes out as its two's complement.
int MB_Build_Request(const MB_Framing& framing, uint8_t* tx, int deviceId, int functionCode, int address,
                     int countOrValue);
// The length of a good reply: registers for a read, the echo for anything else.
int MB_Reply_Length(const MB_Framing& framing, int functionCode, int countOrValue);
// The length of an exception reply (5 bytes in RTU), the shortest reply there is.
int MB_Exception_Length(const MB_Framing& framing);

// What the head of a frame (request or reply) carries; -1 for what a frame too short lacks.
struct MB_Head {
  int deviceId;
  int function;       // as it came: an exception's has bit 7 set
  int exceptionCode;  // the code of an exception, -1 for any other frame
  int byteCount;      // the byte after the function code of any other frame
};
MB_Head MB_Frame_Head(const MB_Framing& framing, const uint8_t* frame, int length);

// Whether the first `got` bytes are a whole exception reply with its framing's bytes sound: the
// link stops reading there instead of waiting for the time-out.
bool MB_Is_Exception_Reply(const MB_Framing& framing, const uint8_t* rx, int got);

// A half-duplex RS-485 line may return every byte it sends before the reply comes.
// Whether the `got` bytes that came are the request's echo, whole and unchanged.
bool MB_Same_Echo(const uint8_t* tx, int txLength, const uint8_t* echo, int got);
// Whether the bytes taken as a reply of `awaited` bytes begin with the request itself: as many of
// the request's bytes as a whole reply holds came, and they are the request's. A sound reply to a
// read never does, so the line echoes.
bool MB_Begins_With_Request(const uint8_t* tx, int txLength, const uint8_t* rx, int got, int awaited);

// How a reply compares with its request, checked in this order: the first that fails is told.
enum MB_Verdict {
  MB_REPLY_OK = 1,
  MB_REPLY_EXCEPTION,       // an exception's length with bit 7 in the function code; its own CRC
                            // is not verified, so it is told whatever else it carries
  MB_REPLY_WRONG_LENGTH,    // nothing, fewer or more bytes than awaited
  MB_REPLY_BAD_CHECK,       // the framing's bytes say it is damaged (the CRC)
  MB_REPLY_OTHER_DEVICE,    // sound, but from another device: on a shared line its answer
  MB_REPLY_OTHER_FUNCTION,  // sound, but to another function: a late answer to another request
  MB_REPLY_BYTE_COUNT,      // a read's byte count other than two per register asked for
  MB_REPLY_NOT_ECHO,        // a write's reply that is not the request's echo
};
struct MB_Reply_Check {
  int verdict;      // MB_Verdict
  int check;        // the framing's verify result (1 when sound; 0 when not verified)
  MB_Head request;  // the heads of both, for the reason
  MB_Head reply;
};
// `got` is what the read returned: the number of bytes in rx, or a negative status (no bytes).
MB_Reply_Check MB_Check_Reply(const MB_Framing& framing, const uint8_t* tx, int txLength, const uint8_t* rx, int got,
                              int countOrValue);

// The registers of a reply that checked MB_REPLY_OK to a read of `count`, unsigned (0 to 65535).
void MB_Reply_Registers(const MB_Framing& framing, const uint8_t* rx, int count, int32_t* values);
