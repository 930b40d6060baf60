// The survey of a line's device IDs: one read of the identification register per ID, with the
// first byte's time-out learnt from the answers seen.
#include "survey.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "modbus.h"
#include "modbus_link.h"
#include "modbus_reason.h"
#include "rs232.h"

namespace {

const int SURVEY_ID_REGISTER = 0x1F00;
const int SURVEY_KT9M_HW = 0x61;
const int SURVEY_LEARNING_READS = 3;
const double SURVEY_MIN_SILENCE_S = 0.00175;
// The time-out is the slowest answer seen and a quarter more: most IDs of a range stay silent, and
// each waits it in full. An answer later than that is not lost: it is noticed, and its ID asked
// again with the port's own time-out, and what it answers then is learnt as any answer is.
const double SURVEY_SLOWEST_FACTOR = 1.25;
// And never less than the slowest answer and this much more: what the computer and a USB adapter
// may add to one answer and not to another.
const double SURVEY_MARGIN_S = 0.005;

struct Survey_run {
  int running;
  int port;
  int first;
  int last;
  int next;           // the next ID of the range to ask
  int knownId;
  int learningLeft;   // learning reads of the known ID still to send
  double slowest;     // slowest response time seen, seconds; 0 before any answer
  int patientId;      // an ID whose answer came after the time-out: asked again with the port's own
  int lastSilent;     // the ID asked last when it stayed silent, else 0
  int retried;        // the last ID asked again, so that none is asked again twice
  int endKind;
  std::string endReason;
};

Survey_run gvSurvey = {0, 0, 0, 0, 0, 0, 0, 0.0, 0, 0, 0, 0, {}};
std::vector<Survey_found> gvSurvey_Found;
int gvSurvey_Found_Port = 0;

// The wait for the first byte now: learnt once an answer came, the port's own time-out before.
double Survey_wait_now(int* learnt) {
  const int have = gvSurvey.slowest > 0;
  if (learnt != nullptr) *learnt = have;
  if (have) return Survey_first_byte_timeout(rs232::CharSeconds(gvSurvey.port), gvSurvey.slowest);
  return rs232::ReadTimeout(gvSurvey.port);
}

void Survey_finish(int kind, const std::string& reason) {
  MB_Set_Survey_Wait(gvSurvey.port, 0);
  gvSurvey.running = 0;
  gvSurvey.endKind = kind;
  gvSurvey.endReason = reason;
}

// One read of the identification register at `id` with the survey's wait; the result is
// Mobus_RW_datas_COM's, the response time in *seconds (-1 when no byte came).
int Survey_read(int id, int32_t* value, double* seconds, int patient) {
  const double wait = patient ? rs232::ReadTimeout(gvSurvey.port) : Survey_wait_now(nullptr);
  // after_delay spaces its reads by the delay: the survey's is its learnt time-out.
  const float delay = (Mobus_Reply_Mode() == MB_REPLY_AFTER_DELAY && gvSurvey.slowest > 0) ? (float)wait : 0.0f;
  MB_Set_Survey_Wait(gvSurvey.port, wait);
  const int r = Mobus_RW_datas_COM(gvSurvey.port, id, 3, SURVEY_ID_REGISTER, 1, delay, value);
  MB_Set_Survey_Wait(gvSurvey.port, 0);
  *seconds = MB_Survey_Response();
  return r;
}

// What an answer at `id` is: 1 a find (into *found), 0 nothing there. A gateway's exception
// 10 or 11 says nothing answered behind it; a reply from another ID is another device's.
int Survey_judge(int id, int r, int32_t value, double seconds, Survey_found* found) {
  const MB_Outcome o = Mobus_last_outcome();
  found->id = id;
  found->seconds = seconds > 0 ? seconds : 0.0;
  if (r == 1) {
    found->hw = (value >> 8) & 0xFF;
    found->fw = value & 0xFF;
    found->kt9m = found->hw == SURVEY_KT9M_HW;
    if (!found->kt9m) {
      char text[64];
      std::snprintf(text, sizeof text, "other instrument, hardware code 0x%02X", (unsigned)found->hw);
      found->note = text;
    }
    return 1;
  }
  if (r == -1 && o.exceptionCode != 0 && o.replyDeviceId == id) {
    if (o.exceptionCode == MB_EXCEPTION_GATEWAY_PATH || o.exceptionCode == MB_EXCEPTION_GATEWAY_TARGET) return 0;
    char text[96];
    std::snprintf(text, sizeof text, "exception %d: %s", o.exceptionCode, Mobus_exception_meaning(o.exceptionCode, 0));
    found->note = text;
    return 1;
  }
  return 0;
}

// Whether the line is still usable after a request: a request that never left or a line that
// hung up ends the survey with the reason.
int Survey_line_failed(std::string* why) {
  if (Mobus_request_sent() && !rs232::HungUp(gvSurvey.port) && rs232::IsOpen(gvSurvey.port)) return 0;
  char text[512];
  Mobus_reason(Mobus_last_outcome(), 0, text, sizeof text);
  *why = text[0] != 0 ? text : GetComErrorText(gvSurvey.port);
  if (why->empty()) *why = "the port failed";
  return 1;
}

// Whether the reply read for `id` was the previous silent ID's late answer: a whole reply with a
// good check that carries that ID (1), or not (0).
int Survey_late_answer(int id, int r) {
  const MB_Outcome o = Mobus_last_outcome();
  return r == MB_OTHER_REPLY && gvSurvey.lastSilent != 0 && gvSurvey.lastSilent != gvSurvey.retried &&
         gvSurvey.lastSilent != id && o.replyDeviceId == gvSurvey.lastSilent;
}

// Whether bytes came after a read that timed out: an answer slower than the learnt time-out.
// They are read off until the line has been quiet for the silent interval, so the rest of that
// answer is not taken for the reply of the request that asks again.
int Survey_bytes_came_late(void) {
  const double silence = std::max(3.5 * rs232::CharSeconds(gvSurvey.port), SURVEY_MIN_SILENCE_S);
  char bytes[64];
  int came = 0;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now();
  while (rs232::ReadAvailable(gvSurvey.port, bytes, sizeof bytes, deadline) > 0) {
    came = 1;
    deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(silence));
  }
  return came;
}

}  // namespace

const std::vector<Survey_found>& Survey_last(int* port) {
  if (port != nullptr) *port = gvSurvey_Found_Port;
  return gvSurvey_Found;
}

double Survey_first_byte_timeout(double charSeconds, double slowestSeconds) {
  const double silence = std::max(3.5 * charSeconds, SURVEY_MIN_SILENCE_S);
  if (slowestSeconds <= 0) return silence;
  return std::max({silence, SURVEY_SLOWEST_FACTOR * slowestSeconds, slowestSeconds + SURVEY_MARGIN_S});
}

int Survey_check_range(int first, int last, std::string* why) {
  std::string reason;
  if (first < SURVEY_ID_FIRST || last > SURVEY_ID_LAST || first > SURVEY_ID_LAST || last < SURVEY_ID_FIRST) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "device IDs %d to %d: a survey asks IDs %d to %d only (0 is the broadcast, 248 to 255 are reserved)",
                  first, last, SURVEY_ID_FIRST, SURVEY_ID_LAST);
    reason = text;
  } else if (first > last) {
    char text[96];
    std::snprintf(text, sizeof text, "device IDs %d to %d: the first ID is above the last", first, last);
    reason = text;
  }
  if (why != nullptr) *why = reason;
  return reason.empty();
}

int Survey_begin(int port, int first, int last, int knownId, std::string* why) {
  std::string reason;
  if (gvSurvey.running) {
    reason = "a survey is running already";
  } else if (!Survey_check_range(first, last, &reason)) {
  } else if (!rs232::IsOpen(port)) {
    char text[64];
    std::snprintf(text, sizeof text, "COM%d is not open", port);
    reason = text;
  }
  if (why != nullptr) *why = reason;
  if (!reason.empty()) return 0;
  const int learn = knownId >= SURVEY_ID_FIRST && knownId <= SURVEY_ID_LAST;
  gvSurvey = {1, port, first, last, first, learn ? knownId : 0, learn ? SURVEY_LEARNING_READS : 0, 0.0, 0, 0, 0, 0, {}};
  gvSurvey_Found.clear();
  gvSurvey_Found_Port = port;
  return 1;
}

int Survey_step(void) {
  if (!gvSurvey.running) return 0;
  const int learning = gvSurvey.learningLeft > 0;
  const int patient = !learning && gvSurvey.patientId != 0;
  const int id = learning ? gvSurvey.knownId : patient ? gvSurvey.patientId : gvSurvey.next;
  int32_t value = 0;
  double seconds = -1;
  // The known instrument answers: its reads wait the port's own time-out, so that a slow answer
  // among them is measured rather than cut short.
  const int r = Survey_read(id, &value, &seconds, learning || patient);
  std::string why;
  if (Survey_line_failed(&why)) {
    Survey_finish(2, why);
    return 0;
  }
  Survey_found found;
  const int answered = Survey_judge(id, r, value, seconds, &found);
  // Only an instrument's own answer teaches how long the line's instruments take.
  if (answered && seconds > 0) gvSurvey.slowest = std::max(gvSurvey.slowest, seconds);
  if (learning) {
    // A known instrument that does not answer teaches nothing: the sweep starts at once.
    gvSurvey.learningLeft = answered ? gvSurvey.learningLeft - 1 : 0;
  } else if (patient) {
    if (answered) gvSurvey_Found.push_back(found);
    gvSurvey.patientId = 0;
    gvSurvey.lastSilent = 0;
    if (id == gvSurvey.next) gvSurvey.next++;
  } else if (Survey_late_answer(id, r) != 0) {
    // The previous ID's answer came after its time-out and was read as this one's: both are
    // asked again, the late one with the port's own time-out.
    gvSurvey.patientId = gvSurvey.retried = gvSurvey.lastSilent;
    gvSurvey.lastSilent = 0;
  } else if (!answered && id != gvSurvey.retried && Survey_bytes_came_late()) {
    gvSurvey.patientId = gvSurvey.retried = id;
  } else {
    if (answered) gvSurvey_Found.push_back(found);
    gvSurvey.lastSilent = answered ? 0 : id;
    gvSurvey.next++;
  }
  if (gvSurvey.learningLeft == 0 && gvSurvey.patientId == 0 && gvSurvey.next > gvSurvey.last) {
    Survey_finish(0, "");
    return 0;
  }
  return 1;
}

void Survey_stop(void) {
  if (gvSurvey.running) Survey_finish(1, "stopped by the user");
}

int Survey_running(void) { return gvSurvey.running; }

int Survey_learning(void) { return gvSurvey.running && gvSurvey.learningLeft > 0; }

void Survey_progress(int* asked, int* total) {
  const int size = gvSurvey.last >= gvSurvey.first && gvSurvey.first > 0 ? gvSurvey.last - gvSurvey.first + 1 : 0;
  if (total != nullptr) *total = size;
  if (asked != nullptr) *asked = gvSurvey.first > 0 ? std::min(size, gvSurvey.next - gvSurvey.first) : 0;
}

int Survey_asking(void) {
  if (!gvSurvey.running) return 0;
  if (gvSurvey.learningLeft > 0) return gvSurvey.knownId;
  return gvSurvey.patientId != 0 ? gvSurvey.patientId : gvSurvey.next;
}

double Survey_timeout(int* learnt) {
  if (gvSurvey.port == 0) {
    if (learnt != nullptr) *learnt = 0;
    return 0;
  }
  return Survey_wait_now(learnt);
}

std::string Survey_end_reason(void) { return gvSurvey.endReason; }
int Survey_end_kind(void) { return gvSurvey.endKind; }

std::string Survey_model_text(const Survey_found& f, int lang) {
  const bool zh = lang == 1;
  if (f.kt9m) return "KT9M";
  char text[160];
  if (f.hw >= 0) {
    std::snprintf(text, sizeof text, zh ? "其他儀表，硬體代碼 0x%02X" : "other instrument, hardware code 0x%02X",
                  (unsigned)f.hw);
    return text;
  }
  int code = 0;
  if (std::sscanf(f.note.c_str(), "exception %d", &code) != 1) return f.note;
  std::snprintf(text, sizeof text, zh ? "例外碼 %d：%s" : "exception %d: %s", code, Mobus_exception_meaning(code, lang));
  return text;
}
