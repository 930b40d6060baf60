// What the Modbus transaction hands to a traffic observer after each exchange.
#pragma once

#include <cstdint>

#include "modbus_frame.h"

struct MB_Exchange {
  int port;
  const uint8_t* request;   // the frame sent (or built, when nothing went out)
  int requestLength;
  const uint8_t* reply;     // the bytes that came back, replyLength of them
  int replyLength;
  int expectedLength;       // what a good reply would have been
  int result;               // the transaction's return value
  double seconds;           // from the start of the transaction to its end
  const MB_Framing* framing = &MB_FRAMING_RTU;  // how both frames lay out their bytes
};

// Called on the caller's thread at the end of every transaction, after "Mobus_Error.txt" is
// written. Only one observer at a time; nullptr removes it. Without one the transaction reads
// no clock and does nothing more than before.
using MB_Traffic_Observer = void (*)(const MB_Exchange* exchange, void* context);
void MB_Set_Traffic_Observer(MB_Traffic_Observer observer, void* context);
