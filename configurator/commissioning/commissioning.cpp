// Commissioning evidence: write all verified by reading back, and the as-found and as-left files.
#include "commissioning.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "fail_reason.h"
#include "globals.h"
#include "install_settings.h"
#include "lang_text.h"
#include "modbus_reason.h"
#include "param_compare.h"
#include "param_diff.h"
#include "param_file.h"
#include "param_staging.h"
#include "read_all.h"
#include "ui.h"

namespace {

constexpr const char* kRootFolder = "Commissioning";
constexpr const char* kExtension = ".kt9m";
// More files of one kind within one second than this means something else is wrong.
constexpr int kMaxSuffix = 99;

// The instruments met since start, each with the files kept for it. A write all that moves the
// device ID or link leaves the same instrument under a second key.
struct Connection {
  std::vector<std::string> keys;
  std::string folder, asFound, asLeft;
};
std::vector<Connection> gvConnections;
int gvCurrent = -1;  // the connection of the last read all or write all
Commissioning_verification gvLast;
int gvVerify = 1;
long long (*gvClock)(void) = nullptr;

constexpr Lang_text kVerified{{", verified", "，已驗證"}};
constexpr Lang_text kNotKeptOne{{", 1 setting not kept", "，1 個設定未保留"}};
constexpr Lang_text kNotKeptMany{{", %d settings not kept", "，%d 個設定未保留"}};
constexpr Lang_text kNotVerified{{", not verified: reading %d registers from 0x%04X failed: %s",
                                  "，未驗證：讀取 0x%04X 起 %d 個暫存器失敗：%s"}};
constexpr Lang_text kWindowTitle{{"Write all: settings not kept", "寫入全部：未保留的設定"}};
constexpr Lang_text kWindowSummary{
    {"%d of %d settings read back differ from what write all sent: the instrument holds other values",
     "讀回後有 %d 個設定與寫入的值不同（共 %d 個）：儀器保存的是其他值"}};
constexpr Lang_text kColumns[] = {
    {{"setting", "設定"}}, {{"address", "位址"}}, {{"written", "寫入值"}}, {{"instrument holds", "儀器保存值"}}};
constexpr Lang_text kAsFoundFailed{{"; the as-found file was not written: %s", "；未寫入到場時參數檔：%s"}};
constexpr Lang_text kAsLeftFailed{{"; the as-left file was not written: %s", "；未寫入離場時參數檔：%s"}};
constexpr Lang_text kBadSetting{{"%s: %s.\nKT9M reads every write all back to verify it (verify = on).",
                                 "%s: %s。\nKT9M 每次寫入全部後都讀回驗證 (verify = on)。"}};

std::time_t Now(void) { return gvClock != nullptr ? static_cast<std::time_t>(gvClock()) : std::time(nullptr); }

std::string Time_text(const char* format) {
  const std::time_t t = Now();
  std::tm now{};
  char text[40] = "";
  if (localtime_r(&t, &now)) std::strftime(text, sizeof text, format, &now);
  return text;
}

std::string Line_text(void) {
  char line[256] = "";
  Mobus_line_text(gvCOM, line, sizeof line);
  return line;
}

// What tells one instrument on one line from another: the port, its device ID, its
// identification. Not the baud rate or frame: the same instrument may be reached at another.
std::string Key(void) {
  char key[64];
  std::snprintf(key, sizeof key, "COM%d|ID%d|HW%02X|FW%02X", gvCOM, gvID, gvHW, gvFW);
  return key;
}

int Find(const std::string& key) {
  for (std::size_t n = 0; n < gvConnections.size(); n++) {
    for (const std::string& k : gvConnections[n].keys)
      if (k == key) return static_cast<int>(n);
  }
  return -1;
}

int Make_folder(const char* path) { return mkdir(path, 0775) == 0 || errno == EEXIST; }

// The connection of the instrument in use, made (with its folder named after today) when new.
int Connection_now(void) {
  const std::string key = Key();
  int at = Find(key);
  if (at >= 0) return at;
  Connection c;
  c.keys.push_back(key);
  char folder[200];
  std::snprintf(folder, sizeof folder, "%s/%s_COM%d_ID%d", kRootFolder, Time_text("%Y-%m-%d").c_str(), gvCOM, gvID);
  c.folder = folder;
  gvConnections.push_back(c);
  return static_cast<int>(gvConnections.size()) - 1;
}

// Writes a parameter file of values under a name of its own in the connection's folder: never
// over another file, "_2", "_3" ... after the time when one of that second exists. The name is
// claimed by creating it exclusively, then the content replaces it whole. "" with *reason on failure.
std::string Keep_file(const Connection& c, const char* kind, const int values[WRITE_ALL_ENTRIES], std::string* reason) {
  if (!Make_folder(kRootFolder) || !Make_folder(c.folder.c_str())) {
    *reason = c.folder + ": " + std::strerror(errno);
    return "";
  }
  Param_file file;
  file.hardware = gvHW;
  file.firmware = gvFW;
  file.saved = Time_text("%Y-%m-%dT%H:%M:%S");
  file.origin = "instrument " + Line_text() + ", ID " + std::to_string(gvID);
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) file.values[i] = values[i];
  const std::string stem = c.folder + "/" + kind + "_" + Time_text("%Y-%m-%dT%H-%M-%S");
  for (int n = 1; n <= kMaxSuffix; n++) {
    const std::string path = stem + (n == 1 ? "" : "_" + std::to_string(n)) + kExtension;
    FILE* claim = std::fopen(path.c_str(), "wx");
    if (claim == nullptr) {
      if (errno == EEXIST) continue;
      *reason = path + ": " + std::strerror(errno);
      return "";
    }
    std::fclose(claim);
    if (!Param_file_write(path, Param_file_text(file), reason)) {
      std::remove(path.c_str());
      *reason = path + ": " + *reason;
      return "";
    }
    return path;
  }
  *reason = stem + ": " + std::to_string(kMaxSuffix) + " files within one second";
  return "";
}

void Show_not_kept(const std::vector<Para_difference>& rows) {
  char summary[256];
  std::snprintf(summary, sizeof summary, kWindowSummary.in(gvLang), static_cast<int>(rows.size()), WRITE_ALL_ENTRIES);
  const char* columns[COMPARE_COLUMNS];
  for (int n = 0; n < COMPARE_COLUMNS; n++) columns[n] = kColumns[n].in(gvLang);
  Compare_show(kWindowTitle.in(gvLang), summary, UI_RED, columns, rows);
}

}  // namespace

const Commissioning_verification& Commissioning_last_verification(void) { return gvLast; }

std::string Commissioning_folder(void) {
  const int at = Find(Key());
  return at >= 0 ? gvConnections[static_cast<std::size_t>(at)].folder : "";
}

std::string Commissioning_as_found_path(void) {
  const int at = Find(Key());
  return at >= 0 ? gvConnections[static_cast<std::size_t>(at)].asFound : "";
}

std::string Commissioning_as_left_path(void) {
  const int at = Find(Key());
  return at >= 0 ? gvConnections[static_cast<std::size_t>(at)].asLeft : "";
}

void Commissioning_start(void) {
  gvVerify = 1;
  std::string why;
  if (Setup_write_verify(&gvVerify, &why)) return;
  gvVerify = 1;
  char message[512];
  std::snprintf(message, sizeof message, kBadSetting.in(gvLang), SETUP_INI_FILE, why.c_str());
  MessagePopup("KT9M", message);
}

int Commissioning_verify_on(void) { return gvVerify; }

void Commissioning_verify_values(const int written[WRITE_ALL_ENTRIES], Commissioning_verification* out,
                                 std::string* reason) {
  *out = Commissioning_verification{};
  out->when = Time_text("%Y-%m-%dT%H:%M:%S");
  out->state = COMMISSIONING_UNVERIFIED;
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) out->written[i] = written[i];
  // Registers read all skips for this firmware are not read back: they count as written.
  int held[WRITE_ALL_ENTRIES];
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) held[i] = written[i];
  int failedStart = 0, failedCount = 0;
  if (!Read_all_values(held, &failedStart, &failedCount)) {
    Fail_reason_from_link();
    if (reason == nullptr) return;
    char text[700];
    if (gvLang == 1) {
      std::snprintf(text, sizeof text, kNotVerified.in(gvLang), failedStart, failedCount, Fail_reason_text());
    } else {
      std::snprintf(text, sizeof text, kNotVerified.in(gvLang), failedCount, failedStart, Fail_reason_text());
    }
    *reason = text;
    return;
  }
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) out->held[i] = held[i];
  // Counted as the differences list counts them, without naming them: a caller without windows
  // needs no ring labels.
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) out->notKept += (written[i] & 0xFFFF) != (held[i] & 0xFFFF);
  out->state = out->notKept == 0 ? COMMISSIONING_VERIFIED : COMMISSIONING_NOT_KEPT;
}

std::string Commissioning_keep_as_found(const int values[WRITE_ALL_ENTRIES], std::string* reason) {
  const int known = Find(Key());
  if (known >= 0) return gvConnections[static_cast<std::size_t>(known)].asFound;
  const int at = Connection_now();
  Connection& c = gvConnections[static_cast<std::size_t>(at)];
  c.asFound = Keep_file(c, "as-found", values, reason);
  if (!c.asFound.empty()) return c.asFound;
  // Nothing kept: the next complete read all of this instrument tries again.
  gvConnections.pop_back();
  if (gvCurrent == at) gvCurrent = -1;
  return "";
}

std::string Commissioning_keep_as_left(const int values[WRITE_ALL_ENTRIES], std::string* reason) {
  Connection& c = gvConnections[static_cast<std::size_t>(Connection_now())];
  const std::string path = Keep_file(c, "as-left", values, reason);
  if (!path.empty()) c.asLeft = path;
  return path;
}

void Commissioning_after_read_all(int ok, std::string* added) {
  if (!ok) return;
  const int known = Find(Key());
  if (known >= 0) {
    gvCurrent = known;
    return;
  }
  int values[WRITE_ALL_ENTRIES] = {0};
  if (Paras_baseline_get(values) != BASELINE_INSTRUMENT) return;
  std::string reason;
  if (!Commissioning_keep_as_found(values, &reason).empty()) {
    gvCurrent = Find(Key());
    return;
  }
  gvCurrent = -1;
  if (added != nullptr) {
    char text[700];
    std::snprintf(text, sizeof text, kAsFoundFailed.in(gvLang), reason.c_str());
    *added += text;
  }
}

void Commissioning_after_write_all(int ok, std::string* added, int* colour) {
  gvLast = Commissioning_verification{};
  gvLast.when = Time_text("%Y-%m-%dT%H:%M:%S");
  gvLast.state = COMMISSIONING_UNVERIFIED;
  if (!ok) return;
  int written[WRITE_ALL_ENTRIES];
  Write_all_collect(written);
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) gvLast.written[i] = written[i];
  // A write all that moved the link left the same instrument at a new device ID or link.
  if (Write_all_note()[0] != '\0' && gvCurrent >= 0 && Find(Key()) < 0) {
    gvConnections[static_cast<std::size_t>(gvCurrent)].keys.push_back(Key());
  }
  if (!gvVerify) return;

  std::string notVerified;
  Commissioning_verify_values(written, &gvLast, &notVerified);
  if (gvLast.state == COMMISSIONING_UNVERIFIED) {
    *added += notVerified;
    *colour = UI_RED;
    return;
  }
  if (gvLast.state == COMMISSIONING_NOT_KEPT) {
    // What the instrument holds is known now, and it is not what the pages hold.
    Paras_baseline_set(gvLast.held, BASELINE_INSTRUMENT);
    char text[120];
    if (gvLast.notKept == 1) {
      std::snprintf(text, sizeof text, "%s", kNotKeptOne.in(gvLang));
    } else {
      std::snprintf(text, sizeof text, kNotKeptMany.in(gvLang), gvLast.notKept);
    }
    *added += text;
    *colour = UI_RED;
    Show_not_kept(Para_differences(gvLast.written, gvLast.held));
    return;
  }
  *added += kVerified.in(gvLang);
  *colour = UI_GREEN;
  gvCurrent = Connection_now();
  std::string reason;
  if (!Commissioning_keep_as_left(gvLast.held, &reason).empty()) return;
  char text[700];
  std::snprintf(text, sizeof text, kAsLeftFailed.in(gvLang), reason.c_str());
  *added += text;
  *colour = UI_RED;
}

void Commissioning_paras_done(int action, int ok, std::string* added, int* colour) {
  if (action == PARAS_READ_ALL) Commissioning_after_read_all(ok, added);
  if (action == PARAS_WRITE_ALL) Commissioning_after_write_all(ok, added, colour);
}

void Commissioning_set_clock(long long (*secondsSinceEpoch)(void)) { gvClock = secondsSinceEpoch; }

void Commissioning_reset(void) {
  gvConnections.clear();
  gvCurrent = -1;
  gvLast = Commissioning_verification{};
  gvVerify = 1;
  gvClock = nullptr;
}
