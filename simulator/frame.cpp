// Modbus RTU frames as the instrument sees them: CRC, request decoding, reply building.
#include "frame.h"

#include <cstdio>

#include "modbus_frame.h"

namespace sim {

// Uses the master module's Cal_CRC_16 so both ends compute the same value; the size is narrowed to
// int.
uint16_t Crc16(std::span<const uint8_t> bytes) { return Cal_CRC_16(bytes.data(), static_cast<int>(bytes.size())); }

void AppendCrc(Bytes& frame) {
  const uint16_t crc = Crc16(frame);
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
}

bool CrcOk(std::span<const uint8_t> frame) {
  // Frames under 3 bytes are rejected before Verify_CRC_16 is called; a result of 1 means the CRC
  // matched.
  return frame.size() >= 3 && Verify_CRC_16(frame.data(), static_cast<int>(frame.size())) == 1;
}

std::optional<size_t> RequestLength(std::span<const uint8_t> head) {
  // 0 means wait: one byte does not yet show the function code.
  if (head.size() < 2) return 0;
  const uint8_t function = head[1];
  if (function >= 1 && function <= 6) return 8;
  // Write multiple coils / registers: the byte count at position 6 gives the rest.
  if (function == 15 || function == 16) {
    if (head.size() < 7) return 0;
    // Seven header bytes, the data, and two CRC bytes: a byte count of 4 gives 13.
    return 9 + static_cast<size_t>(head[6]);
  }
  return std::nullopt;
}

size_t NextFrameLength(std::span<const uint8_t> pending, bool silent) {
  if (pending.empty()) return 0;
  const auto length = RequestLength(pending);
  // A good frame is taken alone and later bytes stay pending; a bad CRC discards the whole burst,
  // as the bytes are out of step.
  if (length && *length > 0 && pending.size() >= *length) return CrcOk(pending.first(*length)) ? *length : pending.size();
  // An unknown function code has no length, so the frame ends only at silence or past kMaxFrame.
  if (silent || pending.size() > kMaxFrame) return pending.size();
  return 0;
}

std::optional<Request> DecodeRequest(std::span<const uint8_t> frame) {
  if (frame.size() != 8 || !CrcOk(frame)) return std::nullopt;
  if (frame[1] < 1 || frame[1] > 6) return std::nullopt;
  // Address and value are big-endian in the frame.
  return Request{frame[0], frame[1], static_cast<uint16_t>(frame[2] << 8 | frame[3]),
                 static_cast<uint16_t>(frame[4] << 8 | frame[5])};
}

// The master's own builder: the echo of a write is the request, byte for byte.
Bytes MakeRequest(uint8_t id, uint8_t function, uint16_t address, uint16_t value) {
  // Sized to the module's maximum, then cut to the length MB_Build_Request returns.
  Bytes f(MB_MAX_FRAME_LEN);
  f.resize(static_cast<size_t>(MB_Build_Request(MB_FRAMING_RTU, f.data(), id, function, address, value)));
  return f;
}

Bytes MakeReadReply(uint8_t id, uint8_t function, std::span<const uint16_t> registers) {
  // Two bytes per register: two registers give 3 + 4 + 2 = 9 bytes.
  Bytes f{id, function, static_cast<uint8_t>(registers.size() * 2)};
  for (uint16_t r : registers) {
    f.push_back(static_cast<uint8_t>(r >> 8));
    f.push_back(static_cast<uint8_t>(r & 0xFF));
  }
  AppendCrc(f);
  return f;
}

Bytes MakeException(uint8_t id, uint8_t function, uint8_t code) {
  Bytes f{id, static_cast<uint8_t>(function | 0x80), code};
  AppendCrc(f);
  return f;
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
    out += buf;
  }
  return out;
}

}  // namespace sim
