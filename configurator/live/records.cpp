// Hourly PV and ADC-count record files in the record folders beside bin.
#include "records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "output_file.h"
#include "util.h"
#include "record_folders.h"

namespace {

constexpr int kChannels = 5;
constexpr int kAdcCounts = 10;
constexpr float kOpenValue = 32767.0f;  // an open input, passed on by the monitor as its raw code

// Room for a title and the longest data line together, so the first line of an hour's file
// goes out with its title in one write.
constexpr size_t kTextSize = 1024;
constexpr size_t kPathSize = 4096;

struct Dp_format {
  int dp;
  const char* format;
};
// Digits after the point per DP code; any other code writes the value as a whole number.
constexpr Dp_format kDpFormats[] = {{1, "%#.1f\t"}, {2, "%#.2f\t"}, {3, "%#.3f\t"}};

// Text built before anything is written: a line that would not fit is dropped whole, never cut.
struct Text {
  char bytes[kTextSize];
  size_t length;
  bool fits;
};

void Text_clear(Text* text) {
  text->bytes[0] = '\0';
  text->length = 0;
  text->fits = true;
}

__attribute__((format(printf, 2, 3))) void Text_add(Text* text, const char* format, ...) {
  if (!text->fits) return;
  va_list args;
  va_start(args, format);
  const size_t room = sizeof text->bytes - text->length;
  const int n = std::vsnprintf(text->bytes + text->length, room, format, args);
  va_end(args);
  if (n < 0 || static_cast<size_t>(n) >= room) {
    text->fits = false;
    return;
  }
  text->length += static_cast<size_t>(n);
}

void PV_title(Text* text) {
  Text_add(text, "TIME\t");
  for (int k = 1; k <= kChannels; k++) Text_add(text, "PV %d\t", k);
  Text_add(text, "\n");
}

void ADC_title(Text* text) {
  Text_add(text, "TIME\t");
  for (int k = 1; k <= kChannels; k++) Text_add(text, "AD 0 CH%d\tAD 1 CH%d\t", k, k);
  Text_add(text, "\n");
}

// The two kinds of record file differ only in folder, name and title.
struct Record_kind {
  const char* folder;
  const char* name_format;  // year, month, day, hour
  void (*title)(Text*);
};
constexpr Record_kind kPvKind = {PV_RECORD_FOLDER, "PV_%04d-%02d-%02d_%02d.txt", PV_title};
constexpr Record_kind kAdcKind = {ADC_RECORD_FOLDER, "ADC_Cnt_%04d-%02d-%02d_%02d.txt", ADC_title};

// Callers pass whole numbers for these DP codes; anything else is cut toward zero, and a value
// no integer can hold is pinned to the nearest one rather than left undefined.
int Whole_number(float value) {
  if (std::isnan(value)) return 0;
  const double v = std::trunc(static_cast<double>(value));
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

void Add_time_stamp(Text* line, const struct tm* now) {
  Text_add(line, "%02d:%02d:%02d\t", now->tm_hour, now->tm_min, now->tm_sec);
}

void Add_pv_field(Text* line, int channel, int channelCount, int dp, float pv) {
  if (channel > channelCount) {
    Text_add(line, "None\t");
    return;
  }
  if (pv == kOpenValue) {
    Text_add(line, "OPEN\t");
    return;
  }
  for (const Dp_format& f : kDpFormats) {
    if (f.dp == dp) {
      Text_add(line, f.format, static_cast<double>(pv));
      return;
    }
  }
  Text_add(line, "%d\t", Whole_number(pv));
}

ssize_t Write_once(int fd, const char* bytes, size_t length) {
  ssize_t written;
  do {
    written = write(fd, bytes, length);
  } while (written < 0 && errno == EINTR);
  return written;
}

// One write of the whole text; a write cut short (disk full, file size limit) is taken back to
// the size the file had, so a record file never ends in half a line.
int Write_whole(int fd, off_t sizeBefore, const char* bytes, size_t length) {
  const ssize_t written = Write_once(fd, bytes, length);
  if (written == static_cast<ssize_t>(length)) return 0;
  // A write cut short leaves no errno: the disk filled up or the file reached its size limit.
  if (written >= 0) errno = 0;
  if (written > 0) {
    const int e = errno;
    if (ftruncate(fd, sizeBefore) != 0) return -1;
    errno = e;
  }
  return -1;
}

// Appends the line to the file, with the title first when the file is new or empty (a title
// that failed to go out earlier is written now rather than never). -1 with the reason in why.
int Append_line(const char* path, const Record_kind& kind, const Text& line, char* why, size_t whySize) {
  const int fd = OpenOutputFd(path, OUTPUT_APPEND);
  if (fd < 0) {
    // The guard's reason names the file and what stands in its place.
    std::snprintf(why, whySize, "cannot write %s", GetUtilLastErrorText());
    return -1;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    std::snprintf(why, whySize, "cannot write %s: %s", path, std::strerror(errno));
    close(fd);
    return -1;
  }
  Text out;
  Text_clear(&out);
  if (st.st_size == 0) kind.title(&out);
  Text_add(&out, "%s", line.bytes);
  errno = 0;
  int status = out.fits ? Write_whole(fd, st.st_size, out.bytes, out.length) : -1;
  if (close(fd) != 0) status = -1;
  if (status != 0) {
    const int e = errno;
    std::snprintf(why, whySize, "cannot write %s: %s", path,
                  e != 0 ? std::strerror(e) : "the disk is full or the file size limit is reached");
  }
  return status;
}

// Why the last record line was not written ("" when it was).
char gvRecord_error[kPathSize + 200];

void (*gvRecord_failure_listener)(int adc, const char* reason) = nullptr;

void Record_failed(int adc) {
  if (gvRecord_failure_listener != nullptr) gvRecord_failure_listener(adc, gvRecord_error);
}

// The file's hour and the line's time stamp both come from `now`, one reading of the clock, so
// no line stamped with the new hour can land in the file of the old one. 0, or -1 with the reason
// in gvRecord_error.
int Record_line(const Record_kind& kind, const struct tm* now, const Text& line) {
  gvRecord_error[0] = '\0';
  if (!line.fits) return 0;
  char name[64];
  std::snprintf(name, sizeof name, kind.name_format, now->tm_year + 1900, now->tm_mon + 1, now->tm_mday, now->tm_hour);
  // The folder is reached by path; the working folder stays the program's own throughout.
  char folder[kPathSize];
  char path[kPathSize];
  if (Record_folder_path(kind.folder, folder, sizeof folder)) {
    const int n = std::snprintf(path, sizeof path, "%s/%s", folder, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
      std::snprintf(gvRecord_error, sizeof gvRecord_error, "cannot write into %s: the path is too long", folder);
      return -1;
    }
  } else {
    // No record folder can be had: the line still goes into the working folder.
    std::snprintf(path, sizeof path, "%s", name);
  }
  return Append_line(path, kind, line, gvRecord_error, sizeof gvRecord_error);
}

// Creates or truncates the file with the kind's title as its only line.
int Write_title_file(const char* fileName, void (*title)(Text*)) {
  Text text;
  Text_clear(&text);
  title(&text);
  const int fd = OpenOutputFd(fileName, OUTPUT_EMPTY);
  if (fd < 0) return -1;
  int status = Write_whole(fd, 0, text.bytes, text.length);
  if (close(fd) != 0) status = -1;
  return status;
}

void Read_clock(struct tm* now) {
  const std::time_t t = std::time(nullptr);
  if (!localtime_r(&t, now)) std::memset(now, 0, sizeof *now);
}

}  // namespace

void Records_on_failure(void (*listener)(int adc, const char* reason)) { gvRecord_failure_listener = listener; }

void PV_Record_at(const struct tm* now, int channelCount, const int dp[5], const float pv[5], int ok) {
  Text line;
  Text_clear(&line);
  Add_time_stamp(&line, now);
  for (int k = 0; k < kChannels; k++) Add_pv_field(&line, k + 1, channelCount, dp[k], pv[k]);
  Text_add(&line, "%s\t\n", ok ? "OK" : "NG");
  if (Record_line(kPvKind, now, line) != 0) Record_failed(0);
}

void ADC_Cnt_Record_at(const struct tm* now, const int values[10], int ok) {
  Text line;
  Text_clear(&line);
  Add_time_stamp(&line, now);
  // The counts are two's-complement 16-bit numbers in unsigned registers.
  for (int i = 0; i < kAdcCounts; i++) Text_add(&line, "%d\t", static_cast<int>(static_cast<int16_t>(values[i] & 0xFFFF)));
  Text_add(&line, "%s\t\n", ok ? "OK" : "NG");
  if (Record_line(kAdcKind, now, line) != 0) Record_failed(1);
}

void PV_Record(int channelCount, const int dp[5], const float pv[5], int ok) {
  struct tm now{};
  Read_clock(&now);
  PV_Record_at(&now, channelCount, dp, pv, ok);
}

void ADC_Cnt_Record(const int values[10], int ok) {
  struct tm now{};
  Read_clock(&now);
  ADC_Cnt_Record_at(&now, values, ok);
}

int Make_Record_print_title(const char* fileName) { return Write_title_file(fileName, PV_title); }

int Make_ADC_Record_print_title(const char* fileName) { return Write_title_file(fileName, ADC_title); }

int Make_TIME_string(char* text) {
  struct tm now{};
  Read_clock(&now);
  // Formatted in a roomy buffer first: the caller's holds exactly "hh:mm:ss" and its terminator.
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  std::memcpy(text, stamp, 8);
  text[8] = '\0';
  return 0;
}
