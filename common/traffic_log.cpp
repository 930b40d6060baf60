// The traffic of the Modbus transactions kept for the traffic window: a ring of rows and counters.
#include "traffic_log.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "modbus.h"
#include "modbus_frame.h"

namespace {

// The context is the log registered by the constructor, so every exchange the transaction reports
// goes to that log's add.
void Observe(const MB_Exchange* exchange, void* context) { static_cast<Traffic_log*>(context)->add(*exchange); }

std::string Now_text() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  // Local time of the moment the row is added, not of the exchange itself.
  localtime_r(&tv.tv_sec, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(tv.tv_usec / 1000));
  return text;
}

MB_Head Reply_head(const MB_Exchange& e) { return MB_Frame_Head(*e.framing, e.reply, e.replyLength); }
MB_Head Request_head(const MB_Exchange& e) { return MB_Frame_Head(*e.framing, e.request, e.requestLength); }

// Told from the reply's head alone: an exception cut short still says what it was.
bool Is_exception(const MB_Exchange& e) { return Reply_head(e).exceptionCode >= 0; }

}  // namespace

std::string Traffic_hex(const uint8_t* bytes, int length) {
  std::string text;
  char byte[4];
  for (int i = 0; i < length; i++) {
    // Only the first byte has no leading space, so {0x01, 0x03} becomes "01 03". Each piece needs
    // at most 4 chars, the terminator included.
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += byte;
  }
  return text;
}

std::string Traffic_result(const MB_Exchange& e) {
  char text[96];
  const MB_Head reply = Reply_head(e);
  switch (e.result) {
    case 1:
      return "OK";
    case -1:
      // A failed read with no bytes at all counts as a time-out. Bytes that form an exception head
      // show the exception. Anything else is a reply that stopped short.
      if (e.replyLength == 0) return "no reply";
      if (Is_exception(e)) {
        std::snprintf(text, sizeof text, "exception %d", reply.exceptionCode);
        return text;
      }
      std::snprintf(text, sizeof text, "short reply (%d of %d bytes)", e.replyLength, e.expectedLength);
      return text;
    case -2:
      return "CRC error";
    case -3:
      // A byte count that cannot be read from the head is shown as 0.
      std::snprintf(text, sizeof text, "byte count %d", reply.byteCount >= 0 ? reply.byteCount : 0);
      return text;
    case -4:
      return "write echo differs";
    case MB_NOT_SENT:
      return "request not sent whole";
    case MB_BAD_REQUEST:
      return "bad request, not sent";
    case MB_OTHER_REPLY: {
      if (reply.function < 0) return "reply to another request";
      const MB_Head request = Request_head(e);
      // The device ID is compared first; only a reply from the asked device is described by its
      // function code.
      if (reply.deviceId != request.deviceId) {
        std::snprintf(text, sizeof text, "reply from device %d, asked device %d", reply.deviceId, request.deviceId);
      } else {
        std::snprintf(text, sizeof text, "reply with function code %d, asked function code %d", reply.function,
                      request.function);
      }
      return text;
    }
    default:
      std::snprintf(text, sizeof text, "serial error %d", e.result);
      return text;
  }
}

// A capacity of 0 is raised to 1, so the newest row is always kept.
Traffic_log::Traffic_log(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
  MB_Set_Traffic_Observer(Observe, this);
}

Traffic_log::~Traffic_log() { MB_Set_Traffic_Observer(nullptr, nullptr); }

void Traffic_log::add(const MB_Exchange& e) {
  if (paused_) return;
  counters_.requests++;
  // These branches follow the same order as Traffic_result, so each counter matches the result
  // text its rows show.
  if (e.result == 1) {
    counters_.good++;
  } else if (e.result == -1 && e.replyLength == 0) {
    counters_.timeouts++;
  } else if (e.result == -1 && Is_exception(e)) {
    counters_.exceptions++;
  } else if (e.result == -2) {
    counters_.crcErrors++;
  } else {
    counters_.others++;
  }
  Traffic_row row;
  row.time = Now_text();
  row.port = e.port;
  row.request = Traffic_hex(e.request, e.requestLength);
  row.reply = Traffic_hex(e.reply, e.replyLength);
  row.result = Traffic_result(e);
  row.milliseconds = e.seconds * 1000.0;
  rows_.push_back(std::move(row));
  while (rows_.size() > capacity_) rows_.pop_front();
  added_++;
}

void Traffic_log::clear() {
  rows_.clear();
  // added_ is left as it is, so a view keeps appending rows from where its count stands.
  counters_ = {};
}

std::string Traffic_log::line(const Traffic_row& row) {
  char head[64];
  std::snprintf(head, sizeof head, "%s\tCOM%d\t", row.time.c_str(), row.port);
  char duration[32];
  // The tabs on both sides of the duration separate it from the request and the result.
  std::snprintf(duration, sizeof duration, "\t%.1f ms\t", row.milliseconds);
  // The reply, the one field of no fixed length, goes last so the columns before it line up.
  return head + row.request + duration + row.result + "\t" + row.reply;
}

std::string Traffic_log::countersText() const {
  char text[160];
  std::snprintf(text, sizeof text, "requests %ld, good %ld, time-outs %ld, CRC errors %ld, exceptions %ld, other %ld",
                counters_.requests, counters_.good, counters_.timeouts, counters_.crcErrors, counters_.exceptions,
                counters_.others);
  return text;
}

std::string Traffic_log::text() const {
  std::string all = "time\tport\trequest\tduration\tresult\treply\n";
  for (const Traffic_row& row : rows_) all += line(row) + "\n";
  all += countersText() + "\n";
  return all;
}
