// Why a transaction failed, in words for the screen, in English and Traditional Chinese.
#pragma once

#include <cstddef>

#include "modbus.h"

// Writes into `text` why the transaction of `outcome` failed, for language 0 (English) or 1
// (Traditional Chinese): no reply (with the device ID, port, path, baud rate and frame), an
// incomplete reply, a CRC error, an exception with its meaning, a port that is gone, ... An
// empty text for a success.
void Mobus_reason(const MB_Outcome& outcome, int lang, char* text, std::size_t size);

// The line of port n as people name it: "COM3 (/dev/ttyUSB0), 9600 8N1"; the number alone when
// the port was never opened.
void Mobus_line_text(int port, char* text, std::size_t size);

// What a Modbus exception code means, for language 0 (English) or 1 (Traditional Chinese).
const char* Mobus_exception_meaning(int code, int lang);
