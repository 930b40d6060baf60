// Modbus RTU frames as the instrument sees them: request decoding, reply building. The CRC and the
// request are the master's own frame module's, so both ends put the same bytes on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

// CRC-16/MODBUS (start 0xFFFF, reflected polynomial 0xA001, no final XOR).
uint16_t Crc16(std::span<const uint8_t> bytes);
// Appends the CRC, low byte first as on the wire.
void AppendCrc(Bytes& frame);
// Whether the last two bytes are the CRC of the others.
bool CrcOk(std::span<const uint8_t> frame);

// Exception codes the instrument answers with.
enum ExceptionCode : uint8_t { kIllegalFunction = 1, kIllegalAddress = 2, kIllegalValue = 3 };

// A request of one of the fixed 8-byte layouts (function codes 1 to 6): id, function, address and
// the 16-bit count-or-value field.
struct Request {
  uint8_t id = 0;
  uint8_t function = 0;
  uint16_t address = 0;
  uint16_t value = 0;  // register count for reads, the value for writes
};

// The length of the frame that starts with `head`: 0 while more bytes are needed to tell, or
// std::nullopt when the function code has no length of its own (the frame then ends at the
// line's silence).
std::optional<size_t> RequestLength(std::span<const uint8_t> head);

// No RTU frame is longer; a stream of noise without a pause must not grow a buffer forever.
constexpr size_t kMaxFrame = 300;

// How many bytes at the front of `pending` (what came in since the last frame) to take as the
// next frame: a complete frame of known length, or the whole burst when that frame fails its CRC
// (the bytes are out of step), or everything once the line has fallen `silent` or the burst is
// longer than any frame; 0 to wait for more bytes.
size_t NextFrameLength(std::span<const uint8_t> pending, bool silent);

// Decodes an 8-byte request with a valid CRC; std::nullopt for anything else.
std::optional<Request> DecodeRequest(std::span<const uint8_t> frame);

// An 8-byte request with its CRC (for tests, benchmarks and the program's self-check).
Bytes MakeRequest(uint8_t id, uint8_t function, uint16_t address, uint16_t value);
Bytes MakeReadReply(uint8_t id, uint8_t function, std::span<const uint16_t> registers);
Bytes MakeException(uint8_t id, uint8_t function, uint8_t code);

// "01 03 1F 00 00 01 83 DE"
std::string Hex(std::span<const uint8_t> bytes);

}  // namespace sim
