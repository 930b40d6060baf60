// The instruments on one line: the identification register read at each device ID of a range,
// never a write and never the broadcast address, with a short time-out learnt from the line.
// Both programs survey with it (the configurator's Tools menu, the scanner's window).
#pragma once

#include <string>
#include <vector>

// The device IDs a survey may ask; 0 (broadcast) and 248 to 255 (reserved) never.
#define SURVEY_ID_FIRST 1
#define SURVEY_ID_LAST 247

// One device ID that answered.
struct Survey_found {
  int id = 0;
  int kt9m = 0;         // 1 when the hardware code is the KT9M's
  int hw = -1;          // hardware code (high byte of the identification register); -1 for an
                        // exception reply
  int fw = -1;          // firmware version (low byte); -1 for an exception reply
  double seconds = 0;   // response time: from the request's departure to the reply's first byte
  std::string note;     // what answered when it is not a KT9M (in English; the windows translate)
};

// The instruments the last survey of this process found (also one stopped by the user), in ID
// order, and the port it ran on (*port 0 before any survey; port may be nullptr).
const std::vector<Survey_found>& Survey_last(int* port);

// The first-byte time-out a survey uses once it has seen answers: the silent interval of 3.5
// characters (never below 1.75 ms), 1.25 times the slowest response time seen, or that time and
// 5 ms, whichever is longest. `charSeconds` is one character's time on the line. An answer that comes later than it
// is noticed (bytes after the time-out, or the next ID's read finding a reply from this ID), and
// that ID is asked once more with the port's own time-out.
double Survey_first_byte_timeout(double charSeconds, double slowestSeconds);

// Whether first..last may be surveyed: 1, or 0 with the reason in *why (why may be nullptr).
int Survey_check_range(int first, int last, std::string* why);

// Starts a survey of first..last on open port `port`. `knownId` is a device ID known to answer on
// this line (0 for none): its identification is read three times first, so the time-out is learnt
// before the sweep; without one the port's own time-out holds until the first answer. Returns 1,
// or 0 with the reason (a range outside 1..247, a port that is not open, a survey already running)
// and nothing started. The result of the last survey is cleared when a new one starts.
int Survey_begin(int port, int first, int last, int knownId, std::string* why);
// Sends the next request (a learning read, or the next ID of the range) and takes its answer.
// Returns 1 while requests remain, 0 once the survey is over (the range done, or the port failed;
// Survey_end_reason says which). Nothing happens when no survey runs.
int Survey_step(void);
// Ends a survey early (the user stopped it); the finds so far stay in Survey_last. Restores the
// link's settings. Does nothing when none runs.
void Survey_stop(void);
int Survey_running(void);
// 1 while the learning reads of the known ID are still to come.
int Survey_learning(void);
// IDs of the range asked so far, and the range's size; *asked == *total once it is done.
void Survey_progress(int* asked, int* total);
// The device ID the next step asks (a learning read asks the known ID); 0 when none runs.
int Survey_asking(void);
// The first-byte time-out in use now, in seconds, and whether it is learnt (1) or the port's own
// time-out (0).
double Survey_timeout(int* learnt);
// Why the last survey ended before its range was done: "stopped by the user" or the port's
// failure; empty when it asked the whole range (or still runs).
std::string Survey_end_reason(void);
// How the last survey ended: 0 it asked the whole range (or still runs), 1 stopped by the user,
// 2 the port failed (Mobus_last_outcome tells the failed request).
int Survey_end_kind(void);
// The model column of the windows for a find, for language 0 (English) or 1 (Traditional Chinese):
// "KT9M", "other instrument, hardware code 0x62", or the exception it answered with.
std::string Survey_model_text(const Survey_found& f, int lang);
