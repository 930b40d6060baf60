// The hourly PV and ADC-count record files: names, titles, fields, appending, the hour boundary,
// whole lines on a failing disk, and a working folder that never moves.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "record_folders.h"
#include "records.h"

namespace fs = std::filesystem;

namespace {

const std::string kPvTitle = "TIME\tPV 1\tPV 2\tPV 3\tPV 4\tPV 5\t\n";
const std::string kAdcTitle =
    "TIME\tAD 0 CH1\tAD 1 CH1\tAD 0 CH2\tAD 1 CH2\tAD 0 CH3\tAD 1 CH3\tAD 0 CH4\tAD 1 CH4\tAD 0 CH5\tAD 1 CH5\t\n";

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct tm At(int year, int month, int day, int hour, int minute, int second) {
  struct tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// An installation in a temporary folder with bin/ as the working folder; the record folders
// appear beside bin/.
class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/kt9m_records_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "bin");
    fs::current_path(root_ / "bin");
    bin_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  fs::path PvFile(const char* stamp) const { return root_ / "Record" / (std::string("PV_") + stamp + ".txt"); }
  fs::path AdcFile(const char* stamp) const {
    return root_ / "ADC Record" / (std::string("ADC_Cnt_") + stamp + ".txt");
  }
  void ExpectStillInBin(const char* after) {
    EXPECT_EQ(fs::current_path(), bin_) << "the working folder moved after " << after;
  }

  fs::path old_, root_, bin_;
};

TEST_F(RecordsTest, PvFileGetsItsTitleOnceThenOneLinePerCall) {
  const int dp[5] = {1, 0, 2, 0, 0};
  const float pv[5] = {25.3f, 100.0f, 32767.0f, 0.0f, 0.0f};
  struct tm t = At(2024, 3, 5, 14, 5, 9);
  PV_Record_at(&t, 3, dp, pv, 1);
  ExpectStillInBin("the first line");
  t.tm_sec = 10;
  PV_Record_at(&t, 3, dp, pv, 0);
  ExpectStillInBin("the second line");
  EXPECT_EQ(Read(PvFile("2024-03-05_14")), kPvTitle +
                                               "14:05:09\t25.3\t100\tOPEN\tNone\tNone\tOK\t\n"
                                               "14:05:10\t25.3\t100\tOPEN\tNone\tNone\tNG\t\n");
}

TEST_F(RecordsTest, PvFieldsFollowChannelCountAndDecimalPoint) {
  struct Case {
    const char* what;
    int count;
    int dp[5];
    float pv[5];
    const char* fields;
  } cases[] = {
      {"count 0 names no channel", 0, {1, 1, 1, 1, 1}, {1, 2, 3, 4, 5}, "None\tNone\tNone\tNone\tNone\t"},
      {"minus three at DP 0 and DP 1", 2, {0, 1, 0, 0, 0}, {-3.0f, -3.0f, 0, 0, 0}, "-3\t-3.0\tNone\tNone\tNone\t"},
      {"three decimal points", 5, {1, 2, 3, 0, 4}, {-1.0f, 12.34f, 0.005f, 250.0f, 250.0f},
       "-1.0\t12.34\t0.005\t250\t250\t"},
      {"a converter error has no word of its own", 4, {1, 0, 3, 2, 0}, {32766, 32766, 32766, 32766, 0},
       "32766.0\t32766\t32766.000\t32766.00\tNone\t"},
      {"OPEN whatever the DP", 5, {0, 1, 2, 3, 9}, {32767, 32767, 32767, 32767, 32767}, "OPEN\tOPEN\tOPEN\tOPEN\tOPEN\t"},
      {"whole numbers cut toward zero", 3, {0, 0, 7, 0, 0}, {2.7f, -2.7f, -32768.0f, 0, 0}, "2\t-2\t-32768\tNone\tNone\t"},
      {"a count above five names five channels", 9, {0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}, "1\t2\t3\t4\t5\t"},
  };
  int second = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct tm t = At(2024, 3, 5, 9, 0, second++);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "09:00:%02d\t", t.tm_sec);
    const std::string before = Read(PvFile("2024-03-05_09"));
    PV_Record_at(&t, c.count, c.dp, c.pv, 1);
    const std::string after = Read(PvFile("2024-03-05_09"));
    const std::string expected = (before.empty() ? kPvTitle : before) + stamp + c.fields + "OK\t\n";
    EXPECT_EQ(after, expected);
  }
}

TEST_F(RecordsTest, AdcCountsAreSignedSixteenBitNumbers) {
  const int counts[10] = {0xFFFE, 0x8000, 0x7FFF, 0xFFFF, 0, 8000, 16384, 16385, 1, 0x1FFFE};
  struct tm t = At(2025, 12, 31, 23, 59, 58);
  ADC_Cnt_Record_at(&t, counts, 1);
  t.tm_sec = 59;
  ADC_Cnt_Record_at(&t, counts, 0);
  ExpectStillInBin("the ADC lines");
  const std::string fields = "-2\t-32768\t32767\t-1\t0\t8000\t16384\t16385\t1\t-2\t";
  EXPECT_EQ(Read(AdcFile("2025-12-31_23")),
            kAdcTitle + "23:59:58\t" + fields + "OK\t\n" + "23:59:59\t" + fields + "NG\t\n");
}

// One clock reading names the file and stamps the line: the first line of a new hour (or day,
// or year) opens that hour's file, and the last line of the old hour stays in the old file.
TEST_F(RecordsTest, FileAndStampComeFromOneClockReading) {
  const int dp[5] = {1, 1, 1, 1, 1};
  const float pv[5] = {1, 2, 3, 4, 5};
  const int counts[10] = {};
  struct Case {
    struct tm time;
    const char* file;
    const char* stamp;
  } cases[] = {
      {At(2024, 3, 5, 14, 59, 59), "2024-03-05_14", "14:59:59"},
      {At(2024, 3, 5, 15, 0, 0), "2024-03-05_15", "15:00:00"},
      {At(2024, 12, 31, 23, 59, 59), "2024-12-31_23", "23:59:59"},
      {At(2025, 1, 1, 0, 0, 0), "2025-01-01_00", "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PV_Record_at(&c.time, 5, dp, pv, 1);
    ADC_Cnt_Record_at(&c.time, counts, 1);
    EXPECT_EQ(Read(PvFile(c.file)), kPvTitle + c.stamp + "\t1.0\t2.0\t3.0\t4.0\t5.0\tOK\t\n");
    EXPECT_EQ(Read(AdcFile(c.file)), kAdcTitle + c.stamp + "\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\tOK\t\n");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "Record"), fs::directory_iterator{}), 4);
}

// The writers that read the clock themselves: the line lands in the file of the hour its stamp
// names, whenever the call falls.
TEST_F(RecordsTest, ClockReadingWritersNameTheFileByTheStampedHour) {
  const int dp[5] = {0, 0, 0, 0, 0};
  const float pv[5] = {7, 7, 7, 7, 7};
  const int counts[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  PV_Record(5, dp, pv, 1);
  ADC_Cnt_Record(counts, 1);
  ExpectStillInBin("the clock-reading writers");
  const std::regex pvName(R"(PV_(\d{4})-(\d\d)-(\d\d)_(\d\d)\.txt)");
  int files = 0;
  for (const auto& e : fs::directory_iterator(root_ / "Record")) {
    std::smatch m;
    const std::string name = e.path().filename().string();
    ASSERT_TRUE(std::regex_match(name, m, pvName)) << name;
    const std::string text = Read(e.path());
    ASSERT_EQ(text.substr(0, kPvTitle.size()), kPvTitle);
    const std::string line = text.substr(kPvTitle.size());
    EXPECT_EQ(line.substr(0, 2), m[4].str()) << "stamp " << line << " in file " << name;
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d:\d\d:\d\d\t7\t7\t7\t7\t7\tOK\t\n)"))) << line;
    files++;
  }
  EXPECT_EQ(files, 1);
  ASSERT_EQ(std::distance(fs::directory_iterator(root_ / "ADC Record"), fs::directory_iterator{}), 1);
  const fs::path adc = fs::directory_iterator(root_ / "ADC Record")->path();
  EXPECT_TRUE(std::regex_match(adc.filename().string(), std::regex(R"(ADC_Cnt_\d{4}-\d\d-\d\d_\d\d\.txt)")));
  EXPECT_TRUE(std::regex_match(Read(adc).substr(kAdcTitle.size()),
                               std::regex(R"(\d\d:\d\d:\d\d\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\tOK\t\n)")));
}

TEST_F(RecordsTest, ExistingFileOfTheHourIsAppendedToAcrossARestart) {
  fs::create_directories(root_ / "Record");
  const std::string earlier = kPvTitle + "08:00:00\t1.0\tNone\tNone\tNone\tNone\tOK\t\n";
  std::ofstream(PvFile("2024-03-05_08"), std::ios::binary) << earlier;
  const int dp[5] = {1, 0, 0, 0, 0};
  const float pv[5] = {2.5f, 0, 0, 0, 0};
  struct tm t = At(2024, 3, 5, 8, 30, 0);
  PV_Record_at(&t, 1, dp, pv, 1);
  EXPECT_EQ(Read(PvFile("2024-03-05_08")), earlier + "08:30:00\t2.5\tNone\tNone\tNone\tNone\tOK\t\n");
}

TEST_F(RecordsTest, WithoutARecordFolderTheLineGoesIntoTheWorkingFolder) {
  // A plain file where the folder should be: the folder can be neither entered nor created.
  std::ofstream(root_ / "Record") << "not a folder";
  std::ofstream(root_ / "ADC Record") << "not a folder";
  const int dp[5] = {0, 0, 0, 0, 0};
  const float pv[5] = {1, 0, 0, 0, 0};
  const int counts[10] = {};
  struct tm t = At(2024, 3, 5, 10, 0, 1);
  PV_Record_at(&t, 1, dp, pv, 1);
  ADC_Cnt_Record_at(&t, counts, 0);
  ExpectStillInBin("a record folder that cannot be had");
  EXPECT_EQ(Read(bin_ / "PV_2024-03-05_10.txt"), kPvTitle + "10:00:01\t1\tNone\tNone\tNone\tNone\tOK\t\n");
  EXPECT_EQ(Read(bin_ / "ADC_Cnt_2024-03-05_10.txt"), kAdcTitle + "10:00:01\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\tNG\t\n");
}

// A disk that takes only part of a line (here a file size limit): the file keeps what it had,
// and the next line that fits goes out whole.
class RecordsShortWrite : public RecordsTest {
 protected:
  void SetUp() override {
    RecordsTest::SetUp();
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
    // Writing at the limit raises SIGXFSZ, which would end the test program.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
  }
  void TearDown() override {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
    RecordsTest::TearDown();
  }
  void LimitFileSize(rlim_t bytes) {
    struct rlimit r = saved_;
    r.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &r), 0);
  }
  void Unlimit() { ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved_), 0); }

  struct rlimit saved_{};
  sighandler_t old_handler_ = SIG_DFL;
};

TEST_F(RecordsShortWrite, NoHalfLineIsLeftBehind) {
  const int dp[5] = {2, 2, 2, 2, 2};
  const float pv[5] = {1, 2, 3, 4, 5};
  const std::string line = "\t1.00\t2.00\t3.00\t4.00\t5.00\tOK\t\n";
  struct tm t = At(2024, 3, 5, 11, 0, 0);
  const fs::path file = PvFile("2024-03-05_11");

  // A new file whose title fits but whose first line does not: nothing at all is kept, and the
  // next call still writes the title.
  LimitFileSize(kPvTitle.size() + 5);
  PV_Record_at(&t, 5, dp, pv, 1);
  ExpectStillInBin("a short first write");
  EXPECT_EQ(Read(file), "");
  Unlimit();
  PV_Record_at(&t, 5, dp, pv, 1);
  const std::string whole = kPvTitle + "11:00:00" + line;
  ASSERT_EQ(Read(file), whole);

  // An existing file with room for only part of the next line.
  LimitFileSize(whole.size() + 12);
  t.tm_sec = 1;
  PV_Record_at(&t, 5, dp, pv, 1);
  EXPECT_EQ(Read(file), whole);
  // At the limit itself nothing can be written at all.
  LimitFileSize(whole.size());
  PV_Record_at(&t, 5, dp, pv, 1);
  EXPECT_EQ(Read(file), whole);
  Unlimit();
  t.tm_sec = 2;
  PV_Record_at(&t, 5, dp, pv, 1);
  EXPECT_EQ(Read(file), whole + "11:00:02" + line);
}

TEST_F(RecordsShortWrite, AdcLinesAreWholeToo) {
  const int counts[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct tm t = At(2024, 3, 5, 12, 0, 0);
  ADC_Cnt_Record_at(&t, counts, 1);
  const std::string whole = Read(AdcFile("2024-03-05_12"));
  ASSERT_FALSE(whole.empty());
  LimitFileSize(whole.size() + 20);
  ADC_Cnt_Record_at(&t, counts, 1);
  EXPECT_EQ(Read(AdcFile("2024-03-05_12")), whole);
}

TEST_F(RecordsTest, TitleFilesAreCreatedOrTruncated) {
  std::ofstream("pv.txt") << "old content that must go\n";
  EXPECT_EQ(Make_Record_print_title("pv.txt"), 0);
  EXPECT_EQ(Read(bin_ / "pv.txt"), kPvTitle);
  EXPECT_EQ(Make_ADC_Record_print_title("adc.txt"), 0);
  EXPECT_EQ(Read(bin_ / "adc.txt"), kAdcTitle);
  EXPECT_NE(Make_Record_print_title("no such folder/pv.txt"), 0) << "a file that cannot be made is no success";
  ExpectStillInBin("the title writers");
}

// The current hour's record file replaced by something that is no plain file: the line is not
// written there, the recording never blocks (a FIFO with no reader would hold the monitor tick and
// the port for ever) and never follows a link to another file, and the next hour records again.
TEST_F(RecordsTest, ARecordFileThatIsNoPlainFileIsLeftAloneWithoutBlocking) {
  fs::create_directories(root_ / "Record");
  fs::create_directories(root_ / "ADC Record");
  std::ofstream(root_ / "notes.txt") << "the user's notes\n";
  struct Case {
    const char* what;
    void (*make)(const fs::path& record, const fs::path& root);
    bool (*intact)(const fs::path& record, const fs::path& root);
  } cases[] = {
      {"a FIFO", [](const fs::path& r, const fs::path&) { mkfifo(r.c_str(), 0644); },
       [](const fs::path& r, const fs::path&) { return fs::is_fifo(r); }},
      {"a link to another file",
       [](const fs::path& r, const fs::path& root) { fs::create_symlink(root / "notes.txt", r); },
       [](const fs::path& r, const fs::path& root) {
         return fs::is_symlink(r) && Read(root / "notes.txt") == "the user's notes\n";
       }},
      {"a dangling link", [](const fs::path& r, const fs::path& root) { fs::create_symlink(root / "made.txt", r); },
       [](const fs::path& r, const fs::path& root) { return fs::is_symlink(r) && !fs::exists(root / "made.txt"); }},
  };
  const int dp[5] = {0, 0, 0, 0, 0};
  const float pv[5] = {1, 0, 0, 0, 0};
  const int counts[10] = {};
  int hour = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hour++;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2024-03-05_%02d", hour);
    c.make(PvFile(stamp), root_);
    c.make(AdcFile(stamp), root_);
    struct tm t = At(2024, 3, 5, hour, 0, 1);
    PV_Record_at(&t, 1, dp, pv, 1);
    ADC_Cnt_Record_at(&t, counts, 1);
    EXPECT_TRUE(c.intact(PvFile(stamp), root_));
    EXPECT_TRUE(c.intact(AdcFile(stamp), root_));
    ExpectStillInBin(c.what);
  }
  struct tm t = At(2024, 3, 5, 20, 0, 1);
  PV_Record_at(&t, 1, dp, pv, 1);
  EXPECT_EQ(Read(PvFile("2024-03-05_20")), kPvTitle + "20:00:01\t1\tNone\tNone\tNone\tNone\tOK\t\n");
}

TEST_F(RecordsTest, TimeStringIsEightCharactersAndATerminator) {
  char text[12];
  std::memset(text, '#', sizeof text);
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(Make_TIME_string(text), 0);
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(text[8], '\0');
  EXPECT_EQ(text[9], '#') << "the caller's buffer holds nine characters";
  ASSERT_TRUE(std::regex_match(std::string(text), std::regex(R"(\d\d:\d\d:\d\d)"))) << text;
  struct tm b{}, a{};
  localtime_r(&before, &b);
  localtime_r(&after, &a);
  char first[16], last[16];
  std::strftime(first, sizeof first, "%H:%M:%S", &b);
  std::strftime(last, sizeof last, "%H:%M:%S", &a);
  EXPECT_TRUE(std::string(text) == first || std::string(text) == last) << text;
  ExpectStillInBin("the time string");
}

}  // namespace
