// How a Modbus transaction takes its reply off the line: after the caller's delay, or as soon as
// the reply is complete, with the silence the line needs before the next request.
#pragma once

#include <cstdint>
#include <string>

#include "modbus_frame.h"

enum MB_Reply_Mode {
  MB_REPLY_AFTER_DELAY = 0,    // wait the whole delay, then read the awaited length (the default)
  MB_REPLY_WHEN_COMPLETE = 1,  // read from the moment the request has left, end at a complete reply
};

const int MB_TURNAROUND_MS_DEFAULT = 5;
const int MB_TURNAROUND_MS_MAX = 1000;

// Applies to every later transaction on every port. A mode other than the two, or a guard
// outside 0 to MB_TURNAROUND_MS_MAX, leaves the settings as they were and returns 0.
int Mobus_Set_Reply_Mode(int mode, int turnaroundMs);
int Mobus_Reply_Mode(void);
int Mobus_Turnaround_ms(void);

// Takes the [link] section of the installation settings read last (Setup_ini_read). Returns 1
// when it was applied or is absent (the default holds), 0 with the reason in *why when a value
// is not understood: the documented behaviour is kept then.
int Mobus_Link_from_Setup(std::string* why);

// The framing of the line behind a port. Every line the serial layer opens today carries RTU.
const MB_Framing* MB_Port_Framing(int port);

// For the transaction itself. Waits until the line has been silent long enough after the
// previous reply on this port: 3.5 characters (at least 1.75 ms) plus the guard. Nothing to wait
// in MB_REPLY_AFTER_DELAY, whose delay spaces the requests.
void MB_Wait_Turnaround(int port);
// Reads the reply after the request has gone out; returns what ComRd would: the number of bytes
// read (fewer than rxLen when the time-out came first) or a negative status. The time-out is the
// port's own, counted from the end of the delay in both modes.
int MB_Read_Reply(int port, uint8_t* rx, int rxLen, float delay);
