// Why a transaction failed, in words for the screen, in English and Traditional Chinese.
#include "modbus_reason.h"

#include <cstdio>
#include <string>

#include "rs232.h"

namespace {

struct Exception_text {
  int code;
  const char* english;
  const char* chinese;
};

// The Modbus exception codes an instrument sends, by what they mean to the user.
constexpr Exception_text kExceptions[] = {
    {1, "function not supported", "不支援的功能碼"},
    {2, "no such register address", "不存在的暫存器位址"},
    {3, "value not accepted", "不接受的資料值"},
    {4, "device failure", "裝置故障"},
    {5, "accepted, still working", "已接受，處理中"},
    {6, "device busy", "裝置忙碌"},
};

const char* Exception_meaning(int code, int lang) {
  for (const Exception_text& e : kExceptions)
    if (e.code == code) return lang == 1 ? e.chinese : e.english;
  return lang == 1 ? "未知代碼" : "unknown code";
}

}  // namespace

const char* Mobus_exception_meaning(int code, int lang) { return Exception_meaning(code, lang); }

namespace {

// What a failed MBAP header says, for the Chinese screen (the English comes from the framing).
const char* Mbap_fault_chinese(int check) {
  switch (check) {
    case MB_MBAP_PROTOCOL:
      return "協定識別碼不是 0：不是 Modbus TCP 回應";
    case MB_MBAP_LENGTH:
      return "MBAP 長度與收到的位元組不符";
    case MB_MBAP_TRANSACTION:
      return "交易識別碼不是此請求的：是對另一個請求的回應";
    default:
      return "MBAP 標頭不完整";
  }
}

// Whether the port was last opened on a network address (kept after the connection dropped).
bool Network_link(int port) {
  rs232::ComSettings line;
  return rs232::LastComSettings(port, &line) && rs232::ParseNetworkAddress(line.path, nullptr, nullptr);
}

// A reply that never came because the connection ended while it was awaited: the transaction
// tells it as a missing reply, the port as hung up.
bool Dropped_while_waiting(const MB_Outcome& o) {
  return o.result == -1 && o.replyBytes == 0 && o.exceptionCode == 0 && rs232::HungUp(o.port);
}

char Parity_letter(int parity) { return parity == PARITY_ODD ? 'O' : parity == PARITY_EVEN ? 'E' : 'N'; }

}  // namespace

void Mobus_line_text(int port, char* text, std::size_t size) {
  rs232::ComSettings line;
  if (!rs232::LastComSettings(port, &line)) {
    std::snprintf(text, size, "COM%d", port);
    return;
  }
  std::snprintf(text, size, "COM%d (%s), %ld %d%c%d", port, line.path.c_str(), line.baudRate, line.dataBits,
                Parity_letter(line.parity), line.stopBits);
}

namespace {

void Reason_without_echo(const MB_Outcome& o, int lang, char* text, std::size_t size) {
  const bool zh = lang == 1;
  char line[400];
  Mobus_line_text(o.port, line, sizeof line);
  if (o.result >= 1) {
    std::snprintf(text, size, "%s", "");
  } else if ((o.result == COM_IO_ERROR || o.result == COM_NOT_OPEN || Dropped_while_waiting(o)) && Network_link(o.port)) {
    // A server or gateway that dropped the connection, or a reconnect that has not succeeded
    // yet: the serial layer's reason is the connection's (closed, reset, refused), and there is no
    // adapter to replug: the next action connects again.
    // A port not open (a reconnect failed) has no reason of its own left: the link line shows it.
    const std::string why = o.result != COM_NOT_OPEN ? GetComErrorText(o.port) : std::string();
    if (why.empty()) {
      std::snprintf(text, size,
                    zh ? "連線中斷：%s，正在重新連線" : "connection lost: %s; reconnecting",
                    line);
    } else {
      std::snprintf(text, size,
                    zh ? "連線中斷：%s（%s），正在重新連線"
                       : "connection lost: %s (%s); reconnecting",
                    line, why.c_str());
    }
  } else if (o.result == COM_IO_ERROR || o.result == COM_NOT_OPEN) {
    // The device under the port went away (adapter pulled out, line hung up), or its reopening
    // has not succeeded yet; the system's own words are worth showing only for the first.
    const std::string why = o.result == COM_IO_ERROR ? GetComErrorText(o.port) : std::string();
    if (why.empty()) {
      std::snprintf(text, size, zh ? "連接埠已消失：%s，請重新接上轉接器" : "port gone: %s; reconnect the adapter", line);
    } else {
      std::snprintf(text, size,
                    zh ? "連接埠已消失：%s（%s），請重新接上轉接器" : "port gone: %s (%s); reconnect the adapter", line,
                    why.c_str());
    }
  } else if (o.result == -1 && o.exceptionCode == MB_EXCEPTION_GATEWAY_PATH) {
    std::snprintf(text, size,
                  zh ? "閘道器沒有通往裝置 %d 的路徑（例外碼 10）：請檢查閘道器對此位址的設定"
                     : "the gateway has no path to device %d (exception 10): check the gateway's set-up for this ID",
                  o.deviceId);
  } else if (o.result == -1 && o.exceptionCode == MB_EXCEPTION_GATEWAY_TARGET) {
    std::snprintf(text, size,
                  zh ? "閘道器後方的裝置 %d 無回應（例外碼 11）：請檢查位址，以及閘道器串列側的鮑率、位元型態與接線"
                     : "device %d behind the gateway did not answer (exception 11): check the ID, and the baud "
                       "rate, frame and wiring on the gateway's serial side",
                  o.deviceId);
  } else if (o.result == -1 && o.exceptionCode != 0) {
    std::snprintf(text, size, zh ? "裝置 %d 回報例外碼 %d：%s" : "device %d answered exception %d: %s", o.deviceId,
                  o.exceptionCode, Exception_meaning(o.exceptionCode, lang));
  } else if (o.result == -1 && o.replyBytes == 0) {
    std::snprintf(text, size,
                  zh ? "裝置 %d 無回應（%s）：請檢查位址、鮑率、位元型態與接線"
                     : "no reply from device %d on %s: check ID, baud rate, frame and wiring",
                  o.deviceId, line);
  } else if (o.result == -1) {
    std::snprintf(text, size, zh ? "裝置 %d 回應不完整（%d 位元組，%s）" : "incomplete reply from device %d (%d bytes, %s)",
                  o.deviceId, o.replyBytes, line);
  } else if (o.result == -2) {
    std::snprintf(text, size,
                  zh ? "裝置 %d 回應的 CRC 錯誤：線路雜訊，或鮑率、位元型態不符（%s）"
                     : "CRC error in the reply from device %d: noise, or another baud rate or frame (%s)",
                  o.deviceId, line);
  } else if (o.result == -3 && o.frameCheck != 0) {
    std::snprintf(text, size,
                  zh ? "裝置 %d 的 Modbus TCP 回應不屬於此請求（MBAP 標頭錯誤，%s）"
                     : "the Modbus TCP reply for device %d is not this request's (MBAP header: %s)",
                  o.deviceId, zh ? Mbap_fault_chinese(o.frameCheck) : MB_FRAMING_MBAP.check_fault(o.frameCheck));
  } else if (o.result == -3) {
    std::snprintf(text, size, zh ? "裝置 %d 回應中沒有暫存器資料" : "reply without registers from device %d", o.deviceId);
  } else if (o.result == -4) {
    std::snprintf(text, size, zh ? "裝置 %d 的寫入回應不符" : "device %d did not echo the write", o.deviceId);
  } else if (o.result == MB_NOT_SENT) {
    std::snprintf(text, size, zh ? "請求未完整送出（%s）" : "the request did not go out whole on %s", line);
  } else if (o.result == MB_OTHER_REPLY && o.replyDeviceId != (o.deviceId & 0xFF)) {
    std::snprintf(text, size, zh ? "回應來自裝置 %d，詢問的是裝置 %d" : "reply from device %d, asked device %d",
                  o.replyDeviceId, o.deviceId & 0xFF);
  } else if (o.result == MB_OTHER_REPLY) {
    std::snprintf(text, size,
                  zh ? "回應的功能碼為 %d，詢問的是功能碼 %d" : "reply with function code %d, asked function code %d",
                  o.replyFunction, o.functionCode);
  } else if (o.result == MB_STOPPED) {
    std::snprintf(text, size, "%s", zh ? "已停止：程式被要求結束，請求未送出" : "stopped: the program was asked to end, request not sent");
  } else if (o.result == MB_BAD_REQUEST) {
    std::snprintf(text, size, "%s", zh ? "請求無效，未送出" : "request not valid, not sent");
  } else {
    const std::string why = GetComErrorText(o.port);
    std::snprintf(text, size, "%s: %s", line, why.empty() ? GetComStatusText(o.result) : why.c_str());
  }
}

}  // namespace

void Mobus_reason(const MB_Outcome& o, int lang, char* text, std::size_t size) {
  const bool zh = lang == 1;
  char line[400];
  Mobus_line_text(o.port, line, sizeof line);
  if (o.result < 1 && o.echo == MB_ECHO_FAULT_DIFFERS) {
    std::snprintf(text, size,
                  zh ? "線路傳回的內容與請求不同：碰撞或雜訊（%s）"
                     : "the line returned something other than the request: a collision or noise (%s)",
                  line);
  } else if (o.result < 1 && o.echo == MB_ECHO_FAULT_MISSING) {
    std::snprintf(text, size,
                  zh ? "請求未在 %s 上完整回送：線路不回送請求；請設定 [link] echo = auto"
                     : "the request did not come back whole on %s: the line does not echo it; set [link] echo = auto",
                  line);
  } else {
    Reason_without_echo(o, lang, text, size);
    if (o.result < 1 && o.echo == MB_ECHO_FAULT_UNEXPECTED) {
      const std::size_t used = std::string(text).size();
      if (used < size)
        std::snprintf(text + used, size - used, "%s",
                      zh ? "；線路回送請求：RS-485 轉接器未抑制回波；請設定 [link] echo = auto"
                         : "; the line echoes the request: an RS-485 adapter without echo suppression; set [link] echo = auto");
    }
  }
}
