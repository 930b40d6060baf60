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

// Whether the line returns every request before its reply, as a half-duplex RS-485 adapter
// without echo suppression does. AUTO learns it per opening of a port from the first read that
// brings bytes back (a write's good reply equals its request, so writes teach nothing); ON takes
// an echo on every port; OFF never does.
enum MB_Echo_Mode { MB_ECHO_AUTO = 0, MB_ECHO_ON = 1, MB_ECHO_OFF = 2 };
// Applies to every later transaction; returns 0 and changes nothing for another value.
int Mobus_Set_Echo(int mode);
int Mobus_Echo_Mode(void);
// Whether the transactions on open port n take an echo before the reply: always with ON, with
// AUTO once this opening of the port has been seen to echo.
int MB_Port_Echoes(int port);

// Takes the [link] section of the installation settings read last (Setup_ini_read). Returns 1
// when it was applied or is absent (the default holds), 0 with the reason in *why when a value
// is not understood: the documented behaviour (after_delay, no echo expected) is kept then.
int Mobus_Link_from_Setup(std::string* why);

// The framing of the line behind a port: Modbus TCP on a modbus-tcp:// link, RTU on every other
// (a local device, a device server's raw or RFC 2217 port).
const MB_Framing* MB_Port_Framing(int port);

// For the transaction itself. Waits until the line has been silent long enough after the
// previous reply on this port: 3.5 characters (at least 1.75 ms) plus the guard. Nothing to wait
// in MB_REPLY_AFTER_DELAY, whose delay spaces the requests.
void MB_Wait_Turnaround(int port);
// What came back of the request itself on an echoing line.
enum MB_Echo_Taken {
  MB_ECHO_NOT_TAKEN = 0,  // the port does not echo (or has not been seen to)
  MB_ECHO_SAME,           // the whole request came back unchanged; the reply followed it
  MB_ECHO_DIFFERS,        // as many bytes as the request, but not the request: a collision or noise
  MB_ECHO_MISSING,        // fewer bytes than the request before the time-out: the line does not echo
};
struct MB_Echo {
  int taken;  // MB_Echo_Taken
  int got;    // bytes of the echo that came
  uint8_t bytes[MB_MAX_FRAME_LEN];
};
// Reads the reply after the request (tx) has gone out; returns what ComRd would: the number of
// bytes read (fewer than rxLen when the time-out came first) or a negative status. The time-out
// is the port's own, counted from the end of the delay in both modes. On a port that echoes, the
// echo is taken first and told in *echo; the reply is read after a whole echo (also one that
// differs, so its reply does not linger on the line), none after an echo that did not come whole.
int MB_Read_Reply(int port, const uint8_t* tx, int txLen, uint8_t* rx, int rxLen, float delay, MB_Echo* echo);

// For the survey of a line's device IDs, and only while the survey's own transaction runs (it
// turns this on before and off after each): on `port` the reply's first byte is awaited until
// `firstByteSeconds` after the request's departure (the moment it was written plus its wire time;
// none on a network link) in place of the port's time-out; after_delay waits its delay from the
// departure once a byte came. A read that got no byte at all leaves the line's last reply where it
// was: the line has been quiet longer than the silent interval, so the next request waits no more.
// 0 (or less) turns it off.
void MB_Set_Survey_Wait(int port, double firstByteSeconds);
// The last survey read's response time: seconds from the request's departure to the reply's first
// byte; -1 when no byte came or the first byte was the request's echo.
double MB_Survey_Response(void);
