// The Modbus RTU master transaction: one request, its reply checked, both kept in Mobus_Error.txt.
#include "modbus.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "modbus_frame.h"
#include "modbus_link.h"
#include "modbus_traffic.h"
#include "output_file.h"
#include "rs232.h"
#include "util.h"

namespace {

const char MB_LOG_FILE[] = "Mobus_Error.txt";

MB_Outcome gvMB_Last = {1, 0, 0, 0, 0, 0, 0, 0, 0, MB_ECHO_FAULT_NONE, 0};
int gvMB_Sent = 0;  // whether the last call's request reached the port whole
MB_Stop_Check gvMB_Stop = nullptr;

// The log may be missing (read-only folder): the transaction then runs the same, unrecorded.
__attribute__((format(printf, 2, 3))) void MB_Log(FILE* fp, const char* format, ...) {
  if (fp == nullptr) return;
  va_list args;
  va_start(args, format);
  vfprintf(fp, format, args);
  va_end(args);
}

void MB_Log_Short(FILE* fp, const char* head, const uint8_t* bytes, int length) {
  MB_Log(fp, "%s", head);
  for (int i = 0; i < length; i++) MB_Log(fp, "0x%02X\t", bytes[i]);
  MB_Log(fp, "\n");
}

void MB_Log_Long(FILE* fp, const char* head, const uint8_t* bytes, int length) {
  MB_Log(fp, "%s", head);
  for (int i = 0; i < length; i++) MB_Log(fp, "%02X\t", bytes[i]);
  MB_Log(fp, "\n");
}

// A request whose reply length cannot be known is not sent at all: nothing could check it, and
// a read of a bad count would size the receive buffer from garbage.
const char* Request_Error(int functionCode, int countOrValue, const int32_t* values) {
  const bool read = MB_Is_Read_Function(functionCode);
  if (!read && !MB_Is_Write_Function(functionCode)) return "function code not 3, 4, 5 or 6";
  if (read && (countOrValue < 1 || countOrValue > MB_MAX_READ_COUNT)) return "register count not 1 to 125";
  if (read && values == nullptr) return "no array for the registers";
  return nullptr;
}

// The request and the reply of one call, as the port's framing lays them out.
struct MB_Frames {
  const MB_Framing& framing;
  const uint8_t* tx;
  int txLen;
  uint8_t* rx;
  int rxLen;  // the awaited reply
};

void MB_Log_Tx_Rx_Short(FILE* fp, const MB_Frames& m) {
  MB_Log_Short(fp, "Modbus Tx:", m.tx, m.txLen);
  MB_Log_Short(fp, "Modbus Rx:", m.rx, m.rxLen);
}

void MB_Log_Tx_Rx_Long(FILE* fp, const MB_Frames& m) {
  MB_Log_Long(fp, "Modbus Tx: (HEX)\n", m.tx, m.txLen);
  MB_Log_Long(fp, "Modbus Rx: (HEX)\n", m.rx, m.rxLen);
}

// Empties both queues, so no stale byte is taken for the reply, and sends the request.
int MB_Send(FILE* fp, int port, const MB_Frames& m) {
  int r = FlushOutQ(port);
  if (r < 0) {
    MB_Log(fp, "FlushOutQ error r=%d\n", r);
    return r;
  }
  r = FlushInQ(port);
  if (r < 0) {
    MB_Log(fp, "FlushInQ error r=%d\n", r);
    return r;
  }
  int written = ComWrt(port, (const char*)m.tx, m.txLen);
  if (written != m.txLen) {
    MB_Log_Short(fp, "Modbus Tx:", m.tx, m.txLen);
    MB_Log(fp, "ComWrt error CWstat=%d\n", written);
    // A partial request reaches the instrument as garbage: that is a failure, not a success.
    return written < 0 ? written : MB_NOT_SENT;
  }
  return written;
}

// A short reply: says what came instead of the awaited bytes.
void MB_Log_Short_Reply(FILE* fp, const MB_Frames& m, const MB_Reply_Check& c, int readStatus) {
  MB_Log_Tx_Rx_Short(fp, m);
  if (c.verdict == MB_REPLY_EXCEPTION) {
    MB_Log(fp, "Error Number: %02x\n", c.reply.function);
    static const char* const exceptionTexts[] = {"Command error : error FU\n", "Command error : error Addr\n",
                                                 "Command error : error Data\n"};
    const int code = c.reply.exceptionCode;
    if (code >= 1 && code <= 3) MB_Log(fp, "%s", exceptionTexts[code - 1]);
    // A gateway answers for a device behind it that it cannot reach.
    if (code == MB_EXCEPTION_GATEWAY_PATH) MB_Log(fp, "Gateway error : no path to device %d\n", c.request.deviceId);
    if (code == MB_EXCEPTION_GATEWAY_TARGET)
      MB_Log(fp, "Gateway error : device %d behind the gateway did not answer\n", c.request.deviceId);
    MB_Log(fp, "ComRd error CRstat=%d\n", readStatus);
  } else if (readStatus == 0) {
    MB_Log(fp, "Read 0 Time-Out\n");
  } else {
    MB_Log(fp, "ComRd error CRstat=%d\n", readStatus);
  }
}

// Turns the frame's verdict on the reply into the result, with its lines in the log.
int MB_Judge_Reply(FILE* fp, const MB_Frames& m, const MB_Reply_Check& c, int got) {
  switch (c.verdict) {
    case MB_REPLY_EXCEPTION:
      gvMB_Last.exceptionCode = c.reply.exceptionCode;
      // Who sent it: on a shared line an exception may come from another device.
      gvMB_Last.replyDeviceId = c.reply.deviceId;
      gvMB_Last.replyFunction = c.reply.function;
      MB_Log_Short_Reply(fp, m, c, got);
      return -1;
    case MB_REPLY_WRONG_LENGTH:
      MB_Log_Short_Reply(fp, m, c, got);
      return -1;
    case MB_REPLY_BAD_CHECK:
      gvMB_Last.frameCheck = c.check;
      MB_Log_Tx_Rx_Short(fp, m);
      if (m.framing.check_fault == nullptr) {
        MB_Log(fp, "Verify CRC error vc=%d\n", c.check);
        return -2;
      }
      // A Modbus TCP header that fails: the reply is not this request's, as a reply without
      // registers is not a reply to a read.
      MB_Log(fp, "Header error : %s\n", m.framing.check_fault(c.check));
      return -3;
    default:
      break;
  }
  gvMB_Last.replyDeviceId = c.reply.deviceId;
  gvMB_Last.replyFunction = c.reply.function;
  switch (c.verdict) {
    case MB_REPLY_OTHER_DEVICE:
      MB_Log_Tx_Rx_Short(fp, m);
      MB_Log(fp, "Reply error : reply from device %d, asked device %d\n", c.reply.deviceId, c.request.deviceId);
      return MB_OTHER_REPLY;
    case MB_REPLY_OTHER_FUNCTION:
      MB_Log_Tx_Rx_Short(fp, m);
      MB_Log(fp, "Reply error : reply with function code %d, asked function code %d\n", c.reply.function,
             c.request.function);
      return MB_OTHER_REPLY;
    case MB_REPLY_BYTE_COUNT:
      MB_Log_Short(fp, "Modbus Rx:", m.rx, m.rxLen);
      MB_Log(fp, "Number of bytes=%d\n", c.reply.byteCount);
      return -3;
    case MB_REPLY_NOT_ECHO:
      MB_Log_Tx_Rx_Long(fp, m);
      MB_Log(fp, "Verify W CRC error" "\xA1\x41" "not match\n");
      return -4;
    default:
      MB_Log_Tx_Rx_Long(fp, m);
      MB_Log(fp, "No error" "\xA1\x41" "Modbus RW OK!\n");
      return 1;
  }
}

// Whether what came in the echo's place, with what followed it, is a sound reply to the request:
// the line does not echo, and the reply came where the echo was awaited.
bool MB_Reply_In_Echos_Place(const MB_Frames& m, const MB_Echo& echo, int got, int countOrValue) {
  uint8_t whole[2 * MB_MAX_FRAME_LEN] = {0};
  std::memcpy(whole, echo.bytes, (size_t)echo.got);
  const int after = got > 0 ? got : 0;
  std::memcpy(whole + echo.got, m.rx, (size_t)after);
  const int length = echo.got + after;
  return length == m.rxLen &&
         MB_Check_Reply(m.framing, m.tx, m.txLen, whole, length, countOrValue).verdict == MB_REPLY_OK;
}

// An echo that was not the request: nothing that came is taken for the reply of this request.
int MB_Judge_Echo(FILE* fp, const MB_Frames& m, const MB_Echo& echo, int got, int countOrValue) {
  gvMB_Last.replyBytes = 0;
  MB_Log_Short(fp, "Modbus Tx:", m.tx, m.txLen);
  MB_Log_Short(fp, "Modbus Echo:", echo.bytes, m.txLen);
  if (echo.taken == MB_ECHO_MISSING) {
    gvMB_Last.echo = MB_ECHO_FAULT_MISSING;
    MB_Log(fp, "Echo error : %d of the request's %d bytes came back: the line does not echo\n", echo.got, m.txLen);
    return -1;
  }
  if (MB_Reply_In_Echos_Place(m, echo, got, countOrValue)) {
    gvMB_Last.echo = MB_ECHO_FAULT_MISSING;
    MB_Log(fp, "Echo error : the reply came in place of the request's echo: the line does not echo\n");
    return -1;
  }
  gvMB_Last.echo = MB_ECHO_FAULT_DIFFERS;
  MB_Log(fp, "Echo error : the line returned something other than the request: a collision or noise\n");
  return -3;
}

// Waits, reads the reply and checks it, once the request went out. Registers come back unsigned,
// 0 to 65535; the caller signs them where it must.
int MB_Receive(FILE* fp, int port, const MB_Frames& m, float delay, int countOrValue, int32_t* values, int* received) {
  MB_Echo echo = {};
  int got = MB_Read_Reply(port, m.tx, m.txLen, m.rx, m.rxLen, delay, &echo);
  *received = got;
  gvMB_Last.replyBytes = got > 0 ? got : 0;
  if (echo.taken == MB_ECHO_DIFFERS || echo.taken == MB_ECHO_MISSING) return MB_Judge_Echo(fp, m, echo, got, countOrValue);
  const MB_Reply_Check c = MB_Check_Reply(m.framing, m.tx, m.txLen, m.rx, got, countOrValue);
  const int r = MB_Judge_Reply(fp, m, c, got);
  if (r == 1 && MB_Is_Read_Function(c.request.function)) MB_Reply_Registers(m.framing, m.rx, countOrValue, values);
  // A read's reply never begins with its request: the line echoed it and no echo was awaited.
  if (r != 1 && echo.taken == MB_ECHO_NOT_TAKEN && MB_Is_Read_Function(c.request.function) &&
      MB_Begins_With_Request(m.tx, m.txLen, m.rx, got, m.rxLen))
    gvMB_Last.echo = MB_ECHO_FAULT_UNEXPECTED;
  return r;
}

// Truncating at open makes ext4 flush the file when it is closed, which costs milliseconds on
// every transaction; the file is opened without truncation instead and cut to what this
// transaction wrote when it is closed, so it still holds the last transaction only.
FILE* MB_Open_Log() {
  // Read access too: a file that refuses to be cut is rewritten from what this call wrote.
  int fd = OpenOutputFd(MB_LOG_FILE, OUTPUT_UPDATE);
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, "w");  // fdopen never truncates
  if (fp == nullptr) close(fd);
  return fp;
}

// A file that cannot be cut (a share that refuses it) would keep the tail of an earlier, longer
// transaction after this one's lines: it is replaced by a new file holding this call's lines only.
void MB_Rewrite_Log(int fd, long length) {
  std::string text(static_cast<size_t>(length), '\0');
  if (pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
  unlink(MB_LOG_FILE);
  FILE* fresh = OpenOutputFile(MB_LOG_FILE);
  if (fresh == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), fresh);
  std::fclose(fresh);
}

void MB_Close_Log(FILE* fp) {
  if (fp == nullptr) return;
  if (fflush(fp) == 0) {
    long written = ftell(fp);
    if (written >= 0 && ftruncate(fileno(fp), written) != 0) MB_Rewrite_Log(fileno(fp), written);
  }
  fclose(fp);
}

MB_Traffic_Observer gTrafficObserver = nullptr;
void* gTrafficContext = nullptr;

}  // namespace

void MB_Set_Traffic_Observer(MB_Traffic_Observer observer, void* context) {
  gTrafficObserver = observer;
  gTrafficContext = context;
}

int Mobus_RW_datas_COM(int port, int deviceId, int functionCode, int startAddress, int countOrValue, float delay,
                       int32_t* values) {
  const MB_Framing& framing = *MB_Port_Framing(port);
  uint8_t tx[MB_MAX_FRAME_LEN];
  // Zeroed, so the dump of a short reply shows 00 for bytes that never came.
  uint8_t rx[MB_MAX_FRAME_LEN] = {0};
  int fc = functionCode & 0xFF;
  const int txLen = MB_Build_Request(framing, tx, deviceId, fc, startAddress, countOrValue);
  const MB_Frames frames{framing, tx, txLen, rx, MB_Reply_Length(framing, fc, countOrValue)};

  gvMB_Last = {0, port, deviceId, fc, startAddress & 0xFFFF, 0, 0, 0, 0, MB_ECHO_FAULT_NONE, 0};
  const bool observed = gTrafficObserver != nullptr;
  const auto started = observed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  int received = 0;
  FILE* fp = MB_Open_Log();
  gvMB_Sent = 0;
  int r;
  const char* bad = Request_Error(fc, countOrValue, values);
  if (bad != nullptr) {
    MB_Log(fp, "Request error : %s\n", bad);
    r = MB_BAD_REQUEST;
  } else if (gvMB_Stop != nullptr && gvMB_Stop() != 0) {
    MB_Log(fp, "Request error : stopped before sending (the program was asked to end)\n");
    r = MB_STOPPED;
  } else {
    MB_Wait_Turnaround(port);
    r = MB_Send(fp, port, frames);
    gvMB_Sent = r == txLen;
    if (r == txLen) r = MB_Receive(fp, port, frames, delay, countOrValue, values, &received);
  }
  MB_Close_Log(fp);
  gvMB_Last.result = r;
  if (observed && gTrafficObserver != nullptr) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    const MB_Exchange exchange{port,  tx, txLen, rx, received > 0 ? received : 0, frames.rxLen, r, took.count(),
                               &framing};
    gTrafficObserver(&exchange, gTrafficContext);
  }
  return r;
}

MB_Outcome Mobus_last_outcome(void) { return gvMB_Last; }
void Mobus_Set_Stop_Check(MB_Stop_Check check) { gvMB_Stop = check; }
int Mobus_request_sent(void) { return gvMB_Sent; }
