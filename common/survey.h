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
