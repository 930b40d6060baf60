// The two ways a Modbus transaction takes its reply, and the line's silence between requests.
#include "modbus_link.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "install_settings.h"
#include "rs232.h"
#include "util.h"

namespace {

using MB_Clock = std::chrono::steady_clock;

const int MB_LAST_PORT = 256;
const double MB_MIN_SILENCE_S = 0.00175;  // the RTU inter-frame gap does not shrink below this

int gvReply_Mode = MB_REPLY_AFTER_DELAY;
int gvTurnaround_ms = MB_TURNAROUND_MS_DEFAULT;
// When the last reply on each port ended (the read returned); the epoch for none yet.
MB_Clock::time_point gvReply_End[MB_LAST_PORT + 1];

bool Valid_Port(int port) { return port >= 1 && port <= MB_LAST_PORT; }

MB_Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<MB_Clock::duration>(std::chrono::duration<double>(s));
}

// A read that stops as soon as the awaited reply, or an exception reply, is complete. The head
// of the reply is read first, never more than an exception's length, so bytes that follow an
// exception stay in the queue and are flushed before the next request, as after any reply.
int Read_When_Complete(int port, uint8_t* rx, int rxLen, float delay) {
  const MB_Framing& framing = *MB_Port_Framing(port);
  const int exceptionLen = MB_Exception_Length(framing);
  const double wait = (delay > 0 && std::isfinite(delay)) ? delay : 0.0;  // as Delay() takes it
  const MB_Clock::time_point deadline = MB_Clock::now() + Seconds(wait) + Seconds(rs232::ReadTimeout(port));
  int got = 0;
  while (got < rxLen) {
    const int want = (got < exceptionLen && rxLen > exceptionLen) ? exceptionLen - got : rxLen - got;
    const int n = rs232::ReadAvailable(port, (char*)rx + got, want, deadline);
    if (n < 0) {
      if (got == 0) got = n;  // as ComRd: bytes read are the caller's, the error only without any
      break;
    }
    if (n == 0) break;
    got += n;
    if (MB_Is_Exception_Reply(framing, rx, got)) break;
  }
  return got;
}

}  // namespace

int Mobus_Set_Reply_Mode(int mode, int turnaroundMs) {
  if (mode != MB_REPLY_AFTER_DELAY && mode != MB_REPLY_WHEN_COMPLETE) return 0;
  if (turnaroundMs < 0 || turnaroundMs > MB_TURNAROUND_MS_MAX) return 0;
  gvReply_Mode = mode;
  gvTurnaround_ms = turnaroundMs;
  return 1;
}

int Mobus_Reply_Mode(void) { return gvReply_Mode; }
int Mobus_Turnaround_ms(void) { return gvTurnaround_ms; }

const MB_Framing* MB_Port_Framing(int /*port*/) { return &MB_FRAMING_RTU; }

int Mobus_Link_from_Setup(std::string* why) {
  int whenComplete = 0;
  int turnaroundMs = MB_TURNAROUND_MS_DEFAULT;
  std::string reason;
  const int ok = Setup_link_reply(&whenComplete, &turnaroundMs, &reason);
  if (!ok) {
    Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
    if (why) *why = reason;
    return 0;
  }
  Mobus_Set_Reply_Mode(whenComplete ? MB_REPLY_WHEN_COMPLETE : MB_REPLY_AFTER_DELAY, turnaroundMs);
  return 1;
}

void MB_Wait_Turnaround(int port) {
  if (gvReply_Mode != MB_REPLY_WHEN_COMPLETE || !Valid_Port(port)) return;
  const double silence = std::max(3.5 * rs232::CharSeconds(port), MB_MIN_SILENCE_S);
  const MB_Clock::time_point ready = gvReply_End[port] + Seconds(silence + gvTurnaround_ms / 1000.0);
  const MB_Clock::time_point now = MB_Clock::now();
  if (now < ready) Delay(std::chrono::duration<double>(ready - now).count());
}

int MB_Read_Reply(int port, uint8_t* rx, int rxLen, float delay) {
  if (gvReply_Mode != MB_REPLY_WHEN_COMPLETE) {
    Delay(delay);
    return ComRd(port, (char*)rx, rxLen);
  }
  const int got = Read_When_Complete(port, rx, rxLen, delay);
  // Also after a time-out: bytes of a late or broken reply may still be on their way.
  if (Valid_Port(port)) gvReply_End[port] = MB_Clock::now();
  return got;
}
