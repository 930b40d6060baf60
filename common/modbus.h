// The Modbus RTU master transaction, shared by both programs. Its bytes on the wire, the CRC
// functions among them, come from the frame module; how the reply is taken, from the link.
#pragma once

#include <cstdint>

#include "modbus_frame.h"

const int MB_NOT_SENT = -20;
const int MB_BAD_REQUEST = -21;
const int MB_OTHER_REPLY = -22;
const int MB_STOPPED = -23;

// One request on an open port: builds the 8-byte frame, sends it, waits `delay` seconds, reads
// the reply, checks it and, for function codes 3 and 4, stores the registers (0 to 65535) into
// `values`. Returns 1 on success, a negative status on failure. Rewrites "Mobus_Error.txt".
// Besides the serial statuses and -1 to -4: MB_NOT_SENT when the port took only part of the
// request, MB_BAD_REQUEST (nothing sent) for a function code other than 3, 4, 5, 6, a read count
// outside 1 to 125 or a read without a values array; MB_OTHER_REPLY for a whole reply with a good
// CRC that carries another device ID or another function code than the request (on a shared line,
// another device's answer), whose registers are not taken. Over Modbus TCP a reply whose MBAP
// header fails (another transaction identifier) is -3 with "Header error : ..." in the file,
// where RTU's bad CRC is -2. On a line that echoes (modbus_link.h)
// the echo is taken first: -3 when it is not the request, -1 when it does not come whole.
int Mobus_RW_datas_COM(int port, int deviceId, int functionCode, int startAddress, int countOrValue, float delay,
                       int32_t* values);

// How the last transaction of this process ended, so a caller can say why it failed in its own
// texts; "Mobus_Error.txt" keeps recording the exchange itself.
struct MB_Outcome {
  int result;         // what Mobus_RW_datas_COM returned
  int port;
  int deviceId;
  int functionCode;
  int address;
  int replyBytes;     // bytes of the reply that came; 0 when none came or none was awaited
  int exceptionCode;  // the instrument's exception code when it sent an exception reply, else 0
  int replyDeviceId;  // device ID and function code the reply carried; 0 when no reply came
  int replyFunction;
  int echo;           // MB_Echo_Fault: what the line's echo of the request had to do with the failure
  int frameCheck;     // the framing's verify code when a whole reply failed it (the CRC, the MBAP
                      // header), else 0
};
enum MB_Echo_Fault {
  MB_ECHO_FAULT_NONE = 0,
  MB_ECHO_FAULT_DIFFERS,     // -3: the echo was not the request (a collision or noise)
  MB_ECHO_FAULT_MISSING,     // -1: an echo was awaited and did not come whole
  MB_ECHO_FAULT_UNEXPECTED,  // a read failed because its reply began with the request's echo
};
MB_Outcome Mobus_last_outcome(void);
// Asked before every request: when it returns non-zero, the request is not sent and the call
// returns MB_STOPPED, so a program asked to end (Ctrl-C) stops between transactions, never inside
// one. nullptr (the default) asks nothing.
typedef int (*MB_Stop_Check)(void);
void Mobus_Set_Stop_Check(MB_Stop_Check check);
// Whether the last call's request was handed whole to the port (0 when a flush or the write
// failed, the port was not open or the request was refused): callers that take any reply as
// success still fail a request that never left.
int Mobus_request_sent(void);
