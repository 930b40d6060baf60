// The Modbus RTU master transaction: one request, its reply checked, both kept in Mobus_Error.txt.
#include "modbus.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "modbus_link.h"
#include "modbus_traffic.h"
#include "output_file.h"
#include "rs232.h"
#include "util.h"

namespace {

const int MB_REQ_LEN = 8;
const int MB_MAX_REGS = 125;  // the most registers one RTU reply can carry (256-byte frame)
const int MB_MAX_REPLY_LEN = 2 * MB_MAX_REGS + 5;
const char MB_LOG_FILE[] = "Mobus_Error.txt";

MB_Outcome gvMB_Last = {1, 0, 0, 0, 0, 0, 0, 0, 0};
int gvMB_Sent = 0;  // whether the last call's request reached the port whole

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

void Build_Request(uint8_t* tx, int deviceId, int functionCode, int startAddress, int countOrValue) {
  tx[0] = (uint8_t)(deviceId & 0xFF);
  tx[1] = (uint8_t)(functionCode & 0xFF);
  tx[2] = (uint8_t)((startAddress >> 8) & 0xFF);
  tx[3] = (uint8_t)(startAddress & 0xFF);
  tx[4] = (uint8_t)((countOrValue >> 8) & 0xFF);  // a negative value goes out as two's complement
  tx[5] = (uint8_t)(countOrValue & 0xFF);
  uint16_t crc = change_to_TX_ver(Cal_CRC_16(tx, 6));
  tx[6] = (uint8_t)(crc >> 8);
  tx[7] = (uint8_t)(crc & 0xFF);
}

bool Is_Read(int functionCode) { return functionCode == 3 || functionCode == 4; }
bool Is_Write(int functionCode) { return functionCode == 5 || functionCode == 6; }

// A request whose reply length cannot be known is not sent at all: nothing could check it, and
// a read of a bad count would size the receive buffer from garbage.
const char* Request_Error(int functionCode, int countOrValue, const int32_t* values) {
  if (!Is_Read(functionCode) && !Is_Write(functionCode)) return "function code not 3, 4, 5 or 6";
  if (Is_Read(functionCode) && (countOrValue < 1 || countOrValue > MB_MAX_REGS)) return "register count not 1 to 125";
  if (Is_Read(functionCode) && values == nullptr) return "no array for the registers";
  return nullptr;
}

// Empties both queues, so no stale byte is taken for the reply, and sends the request.
int MB_Send(FILE* fp, int port, const uint8_t* tx) {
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
  int written = ComWrt(port, (const char*)tx, MB_REQ_LEN);
  if (written != MB_REQ_LEN) {
    MB_Log_Short(fp, "Modbus Tx:", tx, MB_REQ_LEN);
    MB_Log(fp, "ComWrt error CWstat=%d\n", written);
    // A partial request reaches the instrument as garbage: that is a failure, not a success.
    return written < 0 ? written : MB_NOT_SENT;
  }
  return MB_REQ_LEN;
}

// A short reply: says what came instead of the awaited bytes.
void MB_Log_Short_Reply(FILE* fp, const uint8_t* tx, const uint8_t* rx, int rxLen, int readStatus) {
  MB_Log_Short(fp, "Modbus Tx:", tx, MB_REQ_LEN);
  MB_Log_Short(fp, "Modbus Rx:", rx, rxLen);
  if (readStatus == 5 && rx[1] >= 0x80) {
    MB_Log(fp, "Error Number: %02x\n", rx[1]);
    static const char* const exceptionTexts[] = {"Command error : error FU\n", "Command error : error Addr\n",
                                                 "Command error : error Data\n"};
    if (rx[2] >= 1 && rx[2] <= 3) MB_Log(fp, "%s", exceptionTexts[rx[2] - 1]);
    MB_Log(fp, "ComRd error CRstat=%d\n", readStatus);
  } else if (readStatus == 0) {
    MB_Log(fp, "Read 0 Time-Out\n");
  } else {
    MB_Log(fp, "ComRd error CRstat=%d\n", readStatus);
  }
}

// Registers come back unsigned, 0 to 65535; the caller signs them where it must.
// A byte count other than two per register asked for is a failed transaction like a count below
// 2: decoding part of the registers would leave the others as they were, shown as if just read.
int MB_Decode_Registers(FILE* fp, const uint8_t* rx, int rxLen, int count, int32_t* values) {
  int byteCount = rx[2];
  if (byteCount < 2 || byteCount != 2 * count) {
    MB_Log_Short(fp, "Modbus Rx:", rx, rxLen);
    MB_Log(fp, "Number of bytes=%d\n", byteCount);
    return -3;
  }
  for (int i = 0; i < count; i++) values[i] = rx[3 + 2 * i] * 256 + rx[4 + 2 * i];
  return 1;
}

// The reply of a write is its echo, so equal CRC bytes stand for an equal echo.
int MB_Check_Echo(FILE* fp, const uint8_t* tx, const uint8_t* rx, int rxLen) {
  if (rx[rxLen - 2] == tx[6] && rx[rxLen - 1] == tx[7]) return 1;
  MB_Log_Long(fp, "Modbus Tx: (HEX)\n", tx, MB_REQ_LEN);
  MB_Log_Long(fp, "Modbus Rx: (HEX)\n", rx, rxLen);
  MB_Log(fp, "Verify W CRC error" "\xA1\x41" "not match\n");
  return -4;
}

// Waits, reads the reply and checks it, once the request went out.
int MB_Receive(FILE* fp, int port, const uint8_t* tx, uint8_t* rx, int rxLen, float delay, int count, int32_t* values,
               int* received) {
  int got = MB_Read_Reply(port, rx, rxLen, delay);
  *received = got;
  gvMB_Last.replyBytes = got > 0 ? got : 0;
  if (got != rxLen) {
    MB_Log_Short_Reply(fp, tx, rx, rxLen, got);
    return -1;
  }
  int vc = Verify_CRC_16(rx, rxLen);
  if (vc != 1) {
    MB_Log_Short(fp, "Modbus Tx:", tx, MB_REQ_LEN);
    MB_Log_Short(fp, "Modbus Rx:", rx, rxLen);
    MB_Log(fp, "Verify CRC error vc=%d\n", vc);
    return -2;
  }
  gvMB_Last.replyDeviceId = rx[0];
  gvMB_Last.replyFunction = rx[1];
  // A sound frame is not yet this request's answer: on a shared line another device's reply, or
  // a late answer to another request, would show its values as this device's.
  if (rx[0] != tx[0] || rx[1] != tx[1]) {
    MB_Log_Short(fp, "Modbus Tx:", tx, MB_REQ_LEN);
    MB_Log_Short(fp, "Modbus Rx:", rx, rxLen);
    if (rx[0] != tx[0])
      MB_Log(fp, "Reply error : reply from device %d, asked device %d\n", rx[0], tx[0]);
    else
      MB_Log(fp, "Reply error : reply with function code %d, asked function code %d\n", rx[1], tx[1]);
    return MB_OTHER_REPLY;
  }
  int r = 1;
  if (Is_Read(tx[1])) r = MB_Decode_Registers(fp, rx, rxLen, count, values);
  if (Is_Write(tx[1])) r = MB_Check_Echo(fp, tx, rx, rxLen);
  if (r != 1) return r;
  MB_Log_Long(fp, "Modbus Tx: (HEX)\n", tx, MB_REQ_LEN);
  MB_Log_Long(fp, "Modbus Rx: (HEX)\n", rx, rxLen);
  MB_Log(fp, "No error" "\xA1\x41" "Modbus RW OK!\n");
  return 1;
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
  uint8_t tx[MB_REQ_LEN];
  // Zeroed, so the dump of a short reply shows 00 for bytes that never came.
  uint8_t rx[MB_MAX_REPLY_LEN] = {0};
  int fc = functionCode & 0xFF;
  Build_Request(tx, deviceId, fc, startAddress, countOrValue);
  int rxLen = Is_Read(fc) ? 2 * countOrValue + 5 : MB_REQ_LEN;

  gvMB_Last = {0, port, deviceId, fc, startAddress & 0xFFFF, 0, 0, 0, 0};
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
  } else {
    MB_Wait_Turnaround(port);
    r = MB_Send(fp, port, tx);
    gvMB_Sent = r == MB_REQ_LEN;
    if (r == MB_REQ_LEN) r = MB_Receive(fp, port, tx, rx, rxLen, delay, countOrValue, values, &received);
  }
  MB_Close_Log(fp);
  gvMB_Last.result = r;
  if (r == -1 && gvMB_Last.replyBytes == 5 && rx[1] >= 0x80) gvMB_Last.exceptionCode = rx[2];
  if (observed && gTrafficObserver != nullptr) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    const MB_Exchange exchange{port, tx,     MB_REQ_LEN, rx, received > 0 ? received : 0,
                               rxLen, r, took.count()};
    gTrafficObserver(&exchange, gTrafficContext);
  }
  return r;
}

MB_Outcome Mobus_last_outcome(void) { return gvMB_Last; }
int Mobus_request_sent(void) { return gvMB_Sent; }

uint16_t Cal_CRC_8(uint16_t crc, uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; bit++) {
    bool carry = (crc & 0x0001) != 0;
    crc >>= 1;
    if (carry) crc ^= 0xA001;
  }
  return crc;
}

uint16_t Cal_CRC_16(const uint8_t* bytes, int length) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < length; i++) crc = Cal_CRC_8(crc, bytes[i]);
  return crc;
}

uint16_t change_to_TX_ver(uint16_t value) { return (uint16_t)(((value & 0xFF) << 8) | (value >> 8)); }

int Verify_CRC_16(const uint8_t* frame, int length) {
  if (frame == nullptr || length < 2) return -1;
  uint16_t crc = Cal_CRC_16(frame, length - 2);
  if (frame[length - 2] != (crc & 0xFF)) return -1;
  if (frame[length - 1] != (crc >> 8)) return -2;
  return 1;
}
