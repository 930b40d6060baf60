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
int gvEcho_Mode = MB_ECHO_AUTO;
// The opening of each port (rs232::Opening) that AUTO learnt from, and the one it found echoing;
// 0 for none. A port opened again starts learning anew.
unsigned long gvEcho_Learnt[MB_LAST_PORT + 1];
unsigned long gvEcho_Found[MB_LAST_PORT + 1];
// When the last reply on each port ended (the read returned); the epoch for none yet.
MB_Clock::time_point gvReply_End[MB_LAST_PORT + 1];

// The survey's first-byte wait (0: off) and what its last read saw.
int gvSurvey_Port = 0;
double gvSurvey_Wait = 0;
double gvSurvey_Response = -1;

bool Valid_Port(int port) { return port >= 1 && port <= MB_LAST_PORT; }

MB_Clock::duration Seconds(double s) {
  return std::chrono::duration_cast<MB_Clock::duration>(std::chrono::duration<double>(s));
}

// A read that stops as soon as the awaited reply, or an exception reply, is complete. The head
// of the reply is read first, never more than an exception's length, so bytes that follow an
// exception stay in the queue and are flushed before the next request, as after any reply. The
// first `got` bytes are already in rx.
int Read_When_Complete(int port, uint8_t* rx, int got, int rxLen, float delay) {
  const MB_Framing& framing = *MB_Port_Framing(port);
  const int exceptionLen = MB_Exception_Length(framing);
  const double wait = (delay > 0 && std::isfinite(delay)) ? delay : 0.0;  // as Delay() takes it
  const MB_Clock::time_point deadline = MB_Clock::now() + Seconds(wait) + Seconds(rs232::ReadTimeout(port));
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

// Reads on to `want` bytes in the reply mode, the first `have` being in buf already; the delay
// is waited (after_delay) or added to the time-out (when_complete) as for a whole reply.
int Read_More(int port, uint8_t* buf, int have, int want, float delay) {
  if (have >= want) return have;
  if (gvReply_Mode == MB_REPLY_WHEN_COMPLETE) return Read_When_Complete(port, buf, have, want, delay);
  Delay(delay);
  const int n = ComRd(port, (char*)buf + have, want - have);
  if (n < 0) return have > 0 ? have : n;
  return have + n;
}

// Takes the echo, whose first `have` bytes are in echo->bytes already, and then the reply, whose
// first `replyHave` bytes are in rx already.
int Read_Echo_Then_Reply(int port, const uint8_t* tx, int txLen, uint8_t* rx, int replyHave, int rxLen, float delay,
                         MB_Echo* echo, int have) {
  const int e = Read_More(port, echo->bytes, have, txLen, delay);
  if (e < 0) return e;  // the port failed: told as any failed read
  echo->got = e;
  if (!MB_Same_Echo(tx, txLen, echo->bytes, e)) {
    echo->taken = e < txLen ? MB_ECHO_MISSING : MB_ECHO_DIFFERS;
    // The instrument may still answer what it heard: its reply is taken off the line, so it
    // cannot arrive after the next request has flushed the queue and pass for that reply.
    if (echo->taken == MB_ECHO_DIFFERS) return Read_More(port, rx, replyHave, rxLen, 0.0f);
    return 0;
  }
  echo->taken = MB_ECHO_SAME;
  return Read_More(port, rx, replyHave, rxLen, 0.0f);
}

// AUTO on a port not learnt yet: a read's reply that begins with the request shows an echoing
// line, whose echo came first. The bytes already read are split into the echo and the start of
// the reply, and both are read on from there.
int Learn_Echo(int port, const uint8_t* tx, int txLen, uint8_t* rx, int got, int rxLen, MB_Echo* echo) {
  const unsigned long opening = rs232::Opening(port);
  const MB_Framing& framing = *MB_Port_Framing(port);
  if (gvEcho_Mode != MB_ECHO_AUTO || !Valid_Port(port) || gvEcho_Learnt[port] == opening || &framing == &MB_FRAMING_MBAP ||
      !MB_Is_Read_Function(MB_Frame_Head(framing, tx, txLen).function))
    return got;
  if (!MB_Begins_With_Request(tx, txLen, rx, got, rxLen)) {
    // Nothing, or the start of the request only, teaches nothing yet.
    if (got > 0 && !MB_Begins_With_Request(tx, txLen, rx, got, got)) gvEcho_Learnt[port] = opening;
    return got;
  }
  gvEcho_Learnt[port] = opening;
  gvEcho_Found[port] = opening;
  const int inEcho = std::min(got, txLen);
  std::memcpy(echo->bytes, rx, (size_t)inEcho);
  const int replyHave = got - inEcho;
  std::memmove(rx, rx + inEcho, (size_t)replyHave);
  std::memset(rx + replyHave, 0, (size_t)(rxLen - replyHave));  // the dump shows 00 for bytes that never came
  return Read_Echo_Then_Reply(port, tx, txLen, rx, replyHave, rxLen, 0.0f, echo, inEcho);
}

// The survey's read: the first byte within the survey's wait from the request's departure, then
// the rest as the reply mode reads it. An echo, on a line known to echo, is taken first as usual.
int Read_Survey(int port, const uint8_t* tx, int txLen, uint8_t* rx, int rxLen, float delay, MB_Echo* echo) {
  const MB_Clock::time_point written = MB_Clock::now();
  const double wire = rs232::OpenLink(port) == rs232::Link::Device ? txLen * rs232::CharSeconds(port) : 0.0;
  const MB_Clock::time_point departure = written + Seconds(wire);
  if (MB_Port_Echoes(port)) {
    const int e = Read_More(port, echo->bytes, 0, txLen, 0.0f);
    if (e < 0) return e;
    echo->got = e;
    if (!MB_Same_Echo(tx, txLen, echo->bytes, e)) {
      echo->taken = e < txLen ? MB_ECHO_MISSING : MB_ECHO_DIFFERS;
      if (echo->taken == MB_ECHO_DIFFERS) return Read_More(port, rx, 0, rxLen, 0.0f);
      return 0;
    }
    echo->taken = MB_ECHO_SAME;
  }
  const int n = rs232::ReadAvailable(port, (char*)rx, 1, departure + Seconds(gvSurvey_Wait));
  if (n <= 0) return n;
  gvSurvey_Response = std::chrono::duration<double>(MB_Clock::now() - departure).count();
  if (gvReply_Mode == MB_REPLY_AFTER_DELAY) {
    const double wait = (delay > 0 && std::isfinite(delay)) ? delay : 0.0;
    const MB_Clock::time_point end = departure + Seconds(wait);
    const MB_Clock::time_point now = MB_Clock::now();
    if (now < end) Delay(std::chrono::duration<double>(end - now).count());
  }
  return Read_More(port, rx, 1, rxLen, 0.0f);
}

}  // namespace

void MB_Set_Survey_Wait(int port, double firstByteSeconds) {
  const bool on = Valid_Port(port) && firstByteSeconds > 0 && std::isfinite(firstByteSeconds);
  gvSurvey_Port = on ? port : 0;
  gvSurvey_Wait = on ? firstByteSeconds : 0;
}

double MB_Survey_Response(void) { return gvSurvey_Response; }

int Mobus_Set_Reply_Mode(int mode, int turnaroundMs) {
  if (mode != MB_REPLY_AFTER_DELAY && mode != MB_REPLY_WHEN_COMPLETE) return 0;
  if (turnaroundMs < 0 || turnaroundMs > MB_TURNAROUND_MS_MAX) return 0;
  gvReply_Mode = mode;
  gvTurnaround_ms = turnaroundMs;
  return 1;
}

int Mobus_Reply_Mode(void) { return gvReply_Mode; }

int Mobus_Set_Echo(int mode) {
  if (mode != MB_ECHO_AUTO && mode != MB_ECHO_ON && mode != MB_ECHO_OFF) return 0;
  gvEcho_Mode = mode;
  return 1;
}

int Mobus_Echo_Mode(void) { return gvEcho_Mode; }

int MB_Port_Echoes(int port) {
  // A gateway answers with a frame of its own; nothing on TCP returns the request.
  if (MB_Port_Framing(port) == &MB_FRAMING_MBAP) return 0;
  if (gvEcho_Mode == MB_ECHO_ON) return 1;
  if (gvEcho_Mode == MB_ECHO_OFF || !Valid_Port(port)) return 0;
  const unsigned long opening = rs232::Opening(port);
  return opening != 0 && gvEcho_Found[port] == opening;
}

int Mobus_Turnaround_ms(void) { return gvTurnaround_ms; }

const MB_Framing* MB_Port_Framing(int port) {
  return rs232::OpenLink(port) == rs232::Link::ModbusTcp ? &MB_FRAMING_MBAP : &MB_FRAMING_RTU;
}

int Mobus_Link_from_Setup(std::string* why) {
  int whenComplete = 0;
  int turnaroundMs = MB_TURNAROUND_MS_DEFAULT;
  int echo = SETUP_ECHO_AUTO;
  std::string reason;
  const int ok = Setup_link_reply(&whenComplete, &turnaroundMs, &reason) && Setup_link_echo(&echo, &reason);
  if (!ok) {
    Mobus_Set_Reply_Mode(MB_REPLY_AFTER_DELAY, MB_TURNAROUND_MS_DEFAULT);
    Mobus_Set_Echo(MB_ECHO_AUTO);
    if (why) *why = reason;
    return 0;
  }
  Mobus_Set_Reply_Mode(whenComplete ? MB_REPLY_WHEN_COMPLETE : MB_REPLY_AFTER_DELAY, turnaroundMs);
  Mobus_Set_Echo(echo == SETUP_ECHO_ON ? MB_ECHO_ON : echo == SETUP_ECHO_OFF ? MB_ECHO_OFF : MB_ECHO_AUTO);
  return 1;
}

void MB_Wait_Turnaround(int port) {
  if (gvReply_Mode != MB_REPLY_WHEN_COMPLETE || !Valid_Port(port)) return;
  // The gateway keeps its serial line's silences itself; TCP needs none.
  if (MB_Port_Framing(port) == &MB_FRAMING_MBAP) return;
  const double silence = std::max(3.5 * rs232::CharSeconds(port), MB_MIN_SILENCE_S);
  const MB_Clock::time_point ready = gvReply_End[port] + Seconds(silence + gvTurnaround_ms / 1000.0);
  const MB_Clock::time_point now = MB_Clock::now();
  if (now < ready) Delay(std::chrono::duration<double>(ready - now).count());
}

int MB_Read_Reply(int port, const uint8_t* tx, int txLen, uint8_t* rx, int rxLen, float delay, MB_Echo* echo) {
  echo->taken = MB_ECHO_NOT_TAKEN;
  echo->got = 0;
  int got;
  const bool survey = gvSurvey_Port != 0 && gvSurvey_Port == port;
  if (survey) {
    gvSurvey_Response = -1;
    got = Read_Survey(port, tx, txLen, rx, rxLen, delay, echo);
    if (echo->taken == MB_ECHO_NOT_TAKEN) {
      got = Learn_Echo(port, tx, txLen, rx, got, rxLen, echo);
      // The first byte was the request coming back, not the instrument's answer.
      if (echo->taken != MB_ECHO_NOT_TAKEN) gvSurvey_Response = -1;
    }
    // Silent: the line stayed quiet since the request; the next one need not wait for silence.
    if (got == 0 && echo->got == 0) return got;
  } else if (MB_Port_Echoes(port)) {
    got = Read_Echo_Then_Reply(port, tx, txLen, rx, 0, rxLen, delay, echo, 0);
  } else {
    got = Read_More(port, rx, 0, rxLen, delay);
    got = Learn_Echo(port, tx, txLen, rx, got, rxLen, echo);
  }
  // Also after a time-out: bytes of a late or broken reply may still be on their way.
  if (gvReply_Mode == MB_REPLY_WHEN_COMPLETE && Valid_Port(port)) gvReply_End[port] = MB_Clock::now();
  return got;
}
