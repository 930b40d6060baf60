// A serial line inside the fuzz process: the reply is whatever bytes the fuzzer gives, at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kt9m_fuzz {
// The bytes the next ComRd hands back (as many as asked for, at most these).
void SetReply(const uint8_t* bytes, size_t size, bool modbusTcp = false);
}  // namespace kt9m_fuzz
