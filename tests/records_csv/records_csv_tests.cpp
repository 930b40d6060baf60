// Record files into one CSV file: the text of every kind of line byte for byte, files written by
// the real record writers, a file Python's csv module reads back into the same cells, and the
// failures that must leave an existing CSV file untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "globals.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "main_panel.h"
#include "menu_commands.h"
#include "records.h"
#include "records_csv.h"
#include "trend.h"
#include "tools_menu.h"
#include "translation.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace {

// The PV title line that a PV record file starts with: tab separated, with a trailing tab and a
// plain LF. The converter drops it and writes kPvHeader instead. A file without it still gets the
// header, as the Windows line-end case shows.
const std::string kPvTitle = "TIME\tPV 1\tPV 2\tPV 3\tPV 4\tPV 5\t\n";
const std::string kAdcTitle =
    "TIME\tAD 0 CH1\tAD 1 CH1\tAD 0 CH2\tAD 1 CH2\tAD 0 CH3\tAD 1 CH3\tAD 0 CH4\tAD 1 CH4\tAD 0 CH5\tAD 1 CH5\t\n";
// Headers keep the title's column names, rename TIME to date_time, add a status column, and end in
// CRLF. Every CSV row below ends in CRLF as well, whatever line ends the record file used.
const std::string kPvHeader = "date_time,PV 1,PV 2,PV 3,PV 4,PV 5,status\r\n";
const std::string kAdcHeader =
    "date_time,AD 0 CH1,AD 1 CH1,AD 0 CH2,AD 1 CH2,AD 0 CH3,AD 1 CH3,AD 0 CH4,AD 1 CH4,AD 0 CH5,AD 1 CH5,status\r\n";

// Binary mode, so the CR of each CRLF row reaches the comparison byte for byte instead of being
// translated away.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Returns whatever the converter put in csv. A refusal is reported as a test failure carrying the
// converter's reason, so a broken case shows why and not just a wrong string.
std::string Csv_of(std::vector<Record_file_text> files) {
  std::string csv, reason;
  EXPECT_TRUE(Records_to_csv(std::move(files), &csv, &reason)) << reason;
  return csv;
}

// Each case is a single file. The folder part of the path is arbitrary, because the date comes
// from the file name and the time of day from each line. An unreadable line still yields a row,
// with empty value cells and the reason in status.
TEST(RecordsCsv, EveryKindOfLineByteForByte) {
  struct Case {
    const char* what;
    const char* name;
    std::string text;
    std::string csv;
  } cases[] = {
      {"normal lines", "PV_2024-03-05_14.txt", kPvTitle + "14:05:09\t25.3\t100\t0.005\t-1.0\t12.34\tOK\t\n",
       kPvHeader + "2024-03-05T14:05:09,25.3,100,0.005,-1.0,12.34,OK\r\n"},
      {"an NG line holds no value", "PV_2024-03-05_14.txt", kPvTitle + "14:05:10\t0\t0\t0\t0\t0\tNG\t\n",
       kPvHeader + "2024-03-05T14:05:10,,,,,,NG\r\n"},
      {"OPEN and ADER in any format", "PV_2024-03-05_14.txt",
       kPvTitle + "14:05:11\tOPEN\t32766.0\t32766\t32766.000\t7\tOK\t\n",
       kPvHeader + "2024-03-05T14:05:11,,,,,7,PV 1 OPEN; PV 2 ADER; PV 3 ADER; PV 4 ADER\r\n"},
      {"channel count 3", "PV_2024-03-05_14.txt", kPvTitle + "14:05:12\t25.3\t100\t-3\tNone\tNone\tOK\t\n",
       kPvHeader + "2024-03-05T14:05:12,25.3,100,-3,,,OK\r\n"},
      {"channel count 0", "PV_2024-03-05_14.txt", kPvTitle + "14:05:13\tNone\tNone\tNone\tNone\tNone\tOK\t\n",
       kPvHeader + "2024-03-05T14:05:13,,,,,,OK\r\n"},
      {"ADC counts, negative ones too", "ADC_Cnt_2024-03-05_14.txt",
       kAdcTitle + "14:05:14\t1\t-2\t3\t4\t5\t6\t7\t8\t9\t32767\tOK\t\n",
       kAdcHeader + "2024-03-05T14:05:14,1,-2,3,4,5,6,7,8,9,32767,OK\r\n"},
      {"an ADC NG line", "ADC_Cnt_2024-03-05_14.txt", kAdcTitle + "14:05:15\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\tNG\t\n",
       kAdcHeader + "2024-03-05T14:05:15,,,,,,,,,,,NG\r\n"},
      {"the stamp of the next hour stays on the file's day", "PV_2024-03-05_14.txt",
       kPvTitle + "15:00:00\t1.0\t2\t3\t4\t5\tOK\t\n", kPvHeader + "2024-03-05T15:00:00,1.0,2,3,4,5,OK\r\n"},
      {"past midnight the stamp moves to the next day, across a month and a year", "PV_2024-12-31_23.txt",
       kPvTitle + "23:59:59\t1\t2\t3\t4\t5\tOK\t\n00:00:00\t1\t2\t3\t4\t5\tOK\t\n",
       kPvHeader + "2024-12-31T23:59:59,1,2,3,4,5,OK\r\n2025-01-01T00:00:00,1,2,3,4,5,OK\r\n"},
      {"Windows line ends and a missing title", "PV_2024-03-05_14.txt", "14:05:16\t1\t2\t3\t4\t5\tOK\t\r\n",
       kPvHeader + "2024-03-05T14:05:16,1,2,3,4,5,OK\r\n"},
      {"lines that cannot be understood keep their place", "PV_2024-03-05_14.txt",
       kPvTitle + "garbage\n14:05:17\t1\t2\n14:05:18\t1\tx,y\t3\t4\t5\tOK\t\n14:05:19\t1\t2\t3\t4\t5\t\"?\t\n",
       kPvHeader + ",,,,,,unreadable: no time of day\r\n2024-03-05T14:05:17,,,,,,unreadable: 3 fields where 7 belong\r\n" +
           "2024-03-05T14:05:18,1,,3,4,5,PV 2 unreadable\r\n" +
           "2024-03-05T14:05:19,,,,,,\"unreadable: \"\"\"\"?\"\" where OK or NG belongs\"\r\n"},
  };
  // SCOPED_TRACE tags any failure inside the loop with the case's description, so the failing case
  // can be told apart among the eleven.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Csv_of({{std::string("/some/folder/") + c.name, c.text}}), c.csv);
  }
}

// The files are passed in scrambled order. Their rows come out ordered by the date and hour in the
// names: 03-05_09, then 03-05_23, then 03-06_00. The order the files were given in plays no part.
TEST(RecordsCsv, FilesJoinInTheOrderOfTheirHours) {
  const std::string csv = Csv_of({{"PV_2024-03-06_00.txt", kPvTitle + "00:00:01\t3\t3\t3\t3\t3\tOK\t\n"},
                                  {"PV_2024-03-05_09.txt", kPvTitle + "09:00:01\t1\t1\t1\t1\t1\tOK\t\n"},
                                  {"PV_2024-03-05_23.txt", kPvTitle + "23:10:00\t2\t2\t2\t2\t2\tOK\t\n"}});
  EXPECT_EQ(csv, kPvHeader + "2024-03-05T09:00:01,1,1,1,1,1,OK\r\n2024-03-05T23:10:00,2,2,2,2,2,OK\r\n" +
                     "2024-03-06T00:00:01,3,3,3,3,3,OK\r\n");
}

// No writer prints infinity, a NaN or a hex float; strtod would read all of them as numbers. They
// are unreadable values, in a PV file and in an ADC-count file alike.
TEST(RecordsCsv, NonFiniteAndHexValuesAreUnreadable) {
  // Every spelling strtod would accept beyond a plain decimal: infinities, NaNs with payloads, hex
  // floats, an overflowing exponent, and leading or trailing blanks.
  const char* const fields[] = {"inf", "-inf", "INF", "+Infinity", "nan", "-nan(0x8000)", "NAN(123)",
                                "0x1p4", "-0X10", "1e999", " 12", "12 "};
  for (const char* field : fields) {
    SCOPED_TRACE(std::string("\"") + field + "\"");
    const std::string f = field;
    // The bad value sits in PV 1 and PV 4. Those cells are empty and status names both in column
    // order, joined by "; ", while 2, 3 and 5 keep their text.
    EXPECT_EQ(Csv_of({{"PV_2024-03-05_14.txt", kPvTitle + "14:05:09\t" + f + "\t2\t3\t" + f + "\t5\tOK\t\n"}}),
              kPvHeader + "2024-03-05T14:05:09,,2,3,,5,PV 1 unreadable; PV 4 unreadable\r\n");
    // In an ADC-count file the bad value sits in the second column, which the header names AD 1
    // CH1, so that is the name status carries.
    EXPECT_EQ(Csv_of({{"ADC_Cnt_2024-03-05_14.txt", kAdcTitle + "14:05:09\t1\t" + f + "\t3\t4\t5\t6\t7\t8\t9\t10\tOK\t\n"}}),
              kAdcHeader + "2024-03-05T14:05:09,1,,3,4,5,6,7,8,9,10,AD 1 CH1 unreadable\r\n");
  }
  // What the writers do print stays a value.
  EXPECT_EQ(Csv_of({{"PV_2024-03-05_14.txt", kPvTitle + "14:05:09\t-0.5\t+2\t3.000\t1e3\t-32768\tOK\t\n"}}),
            kPvHeader + "2024-03-05T14:05:09,-0.5,+2,3.000,1e3,-32768,OK\r\n");
}

// Each case must fail with a reason that begins with the given text. Among the names, Feb 30, hour
// 24 and a suffix after .txt are all refused as names. With mixed kinds the second file is the one
// named.
TEST(RecordsCsv, RefusesWhatIsNoRecordFileWithTheReason) {
  struct Case {
    std::vector<Record_file_text> files;
    const char* reason;
  } cases[] = {
      {{}, "no record file chosen"},
      {{{"notes.txt", "x"}}, "notes.txt: not a record file"},
      {{{"PV_2024-02-30_14.txt", kPvTitle}}, "PV_2024-02-30_14.txt: not a record file"},
      {{{"PV_2024-03-05_24.txt", kPvTitle}}, "PV_2024-03-05_24.txt: not a record file"},
      {{{"PV_2024-03-05_14.txt.bak", kPvTitle}}, "PV_2024-03-05_14.txt.bak: not a record file"},
      {{{"PV_2024-03-05_14.txt", kPvTitle}, {"ADC_Cnt_2024-03-05_14.txt", kAdcTitle}},
       "ADC_Cnt_2024-03-05_14.txt: PV and ADC-count record files cannot share one CSV file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string csv = "old", reason;
    EXPECT_FALSE(Records_to_csv(c.files, &csv, &reason));
    // rfind(prefix, 0) == 0 holds only when reason starts with the expected text. The text may
    // continue, as the menu popup's format hint in the last test shows.
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    // csv held "old" before the call. A refusal must leave it empty rather than keep the old
    // content or a partial result.
    EXPECT_TRUE(csv.empty());
  }
}

// An installation in a temporary folder, bin/ the working folder, as the configurator runs.
class RecordsCsvFiles : public ::testing::Test {
 protected:
  // mkdtemp makes a fresh unique folder for each test. With bin as the working folder, the record
  // writers put their files in root_/Record, which the tests below read.
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/kt9m_csv_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "bin");
    fs::current_path(root_ / "bin");
  }
  // Leaves the temporary folder before removing it, so the process does not keep the removed
  // folder as its working folder.
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  fs::path old_, root_;
};

// tm_mon is zero based, so 2 is March; the year is 2024. The other fields of tm stay zero.
struct tm At(int day, int hour, int minute, int second) {
  struct tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// The first two writes land in the 14 o'clock file and the third in the 15 o'clock file. The paths
// are then passed in reverse hour order, yet the rows come back in time order.
TEST_F(RecordsCsvFiles, WrittenRecordsReadBackByPythonIntoTheSameCells) {
  const int dp[5] = {1, 0, 2, 3, 1};
  const float pv[5] = {-12.5f, 100.0f, 32767.0f, 0.005f, 32766.0f};
  struct tm t = At(5, 14, 59, 59);
  PV_Record_at(&t, 5, dp, pv, 1);
  PV_Record_at(&t, 2, dp, pv, 0);
  t = At(5, 15, 0, 1);
  PV_Record_at(&t, 3, dp, pv, 1);

  const std::vector<std::string> paths = {(root_ / "Record" / "PV_2024-03-05_15.txt").string(),
                                          (root_ / "Record" / "PV_2024-03-05_14.txt").string()};
  // A comma and a space in the CSV name exercise the shell quoting below.
  const fs::path csvPath = root_ / "out, records.csv";
  int rows = 0;
  std::string reason;
  // rows counts data rows only: three, with no header row.
  ASSERT_TRUE(Export_records_csv(paths, csvPath.string(), &rows, &reason)) << reason;
  EXPECT_EQ(rows, 3);
  // No file whose name contains .kt9m-tmp- may remain in the output folder once the export has
  // succeeded.
  for (const auto& entry : fs::directory_iterator(root_))
    EXPECT_EQ(entry.path().filename().string().find(".kt9m-tmp-"), std::string::npos) << "left behind: " << entry.path();

  // Python's csv module, the reader spreadsheet imports are judged by, gives back the cells;
  // they come out one per line with the row's end marked.
  const fs::path cells = root_ / "cells.txt";
  // strict=True makes the csv module raise on malformed quoting, which makes python3 exit non-zero
  // and fails the assertion below. Each cell is printed on its own line, and <end> marks each
  // row's end.
  const std::string command = "python3 -c 'import csv,sys\n"
                              "with open(sys.argv[1], newline=\"\") as f:\n"
                              "  for row in csv.reader(f, strict=True):\n"
                              "    print(\"\\n\".join(row)); print(\"<end>\")' \"" +
                              csvPath.string() + "\" > \"" + cells.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The first row's third and fifth values come back as empty cells, with their states in status.
  // The NG row has every value empty. The 3-channel row leaves PV 4 and PV 5 empty.
  EXPECT_EQ(Read(cells),
            "date_time\nPV 1\nPV 2\nPV 3\nPV 4\nPV 5\nstatus\n<end>\n"
            "2024-03-05T14:59:59\n-12.5\n100\n\n0.005\n\nPV 3 OPEN; PV 5 ADER\n<end>\n"
            "2024-03-05T14:59:59\n\n\n\n\n\nNG\n<end>\n"
            "2024-03-05T15:00:01\n-12.5\n100\n\n\n\nPV 3 OPEN\n<end>\n");
}

TEST_F(RecordsCsvFiles, AFailedExportLeavesTheOldCsvFileAsItWas) {
  const fs::path csvPath = root_ / "records.csv";
  std::ofstream(csvPath) << "kept\n";
  const fs::path good = root_ / "PV_2024-03-05_14.txt";
  std::ofstream(good) << kPvTitle << "14:00:00\t1\t2\t3\t4\t5\tOK\t\n";
  struct Case {
    std::vector<std::string> paths;
    std::string csvPath;
    std::string reason;
  } cases[] = {
      {{(root_ / "PV_2024-03-05_13.txt").string()}, csvPath.string(), "cannot be read: No such file"},
      {{good.string(), (root_ / "bin").string()}, csvPath.string(), "bin: not a record file"},
      {{good.string()}, (root_ / "missing" / "x.csv").string(),
       "cannot create a file in " + (root_ / "missing").string() + ": No such file"},
      // Picked in the dialog, but no plain file: not written through, waited on or replaced.
      {{good.string()}, (root_ / "link.csv").string(), "link.csv: is a symbolic link: refused to write through it"},
      {{good.string()}, (root_ / "fifo.csv").string(), "fifo.csv: not a regular file (a FIFO)"},
  };
  // The link points at the kept CSV, so writing through it would change "kept" and the check below
  // would catch it.
  fs::create_symlink(csvPath, root_ / "link.csv");
  // A FIFO with no reader would block a writer that opens it. The test finishing at all shows the
  // export never opens it for writing.
  ASSERT_EQ(mkfifo((root_ / "fifo.csv").c_str(), 0644), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    int rows = -1;
    std::string reason;
    EXPECT_FALSE(Export_records_csv(c.paths, c.csvPath, &rows, &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // Checked after every case, not only at the end, so a case that changed the file is named by
    // its trace.
    EXPECT_EQ(Read(csvPath), "kept\n");
  }
  // The link and the FIFO themselves must survive as well; replacing either with a regular file is
  // refused too.
  EXPECT_TRUE(fs::is_symlink(root_ / "link.csv"));
  EXPECT_TRUE(fs::is_fifo(root_ / "fifo.csv"));
}

// The reader that the CSV export and the trend share opens regular files only, within a size far
// above an hour of lines, and never holds more than a line of one: a device, a FIFO or a huge file
// is refused with the reason (nothing blocks, nothing grows), the same for both.
TEST_F(RecordsCsvFiles, TheReaderRefusesWhatIsNoRecordFileOnDisk) {
  const fs::path csvPath = root_ / "records.csv";
  std::ofstream(csvPath) << "kept\n";
  const fs::path zero = root_ / "PV_2024-03-05_10.txt";
  // Named like a record file but pointing at /dev/zero. The reason names a character device, so
  // the check looks at what the link points to.
  fs::create_symlink("/dev/zero", zero);
  const fs::path fifo = root_ / "PV_2024-03-05_11.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = root_ / "PV_2024-03-05_12.txt";
  {
    std::ofstream(huge) << kPvTitle;
  }
  // resize_file extends the file to one byte past kRecordFileMaxBytes without writing data. The
  // reason text for this case reads "larger than 16 MiB".
  fs::resize_file(huge, kRecordFileMaxBytes + 1);  // sparse: no disk used
  const fs::path folder = root_ / "PV_2024-03-05_13.txt";
  fs::create_directory(folder);
  const struct {
    fs::path path;
    const char* reason;
  } cases[] = {
      {zero, "PV_2024-03-05_10.txt: not a regular file (a character device)"},
      {fifo, "PV_2024-03-05_11.txt: not a regular file (a FIFO)"},
      {huge, "PV_2024-03-05_12.txt: larger than 16 MiB"},
      {folder, "PV_2024-03-05_13.txt: not a regular file (a folder)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    int rows = -1;
    std::string reason;
    // The CSV export and the trend reader are run on the same path and must give the same reason.
    EXPECT_FALSE(Export_records_csv({c.path.string()}, csvPath.string(), &rows, &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_EQ(Read(csvPath), "kept\n");
    std::vector<Trend_point> points;
    reason.clear();
    EXPECT_FALSE(Trend_read_record_file(c.path.string(), &points, &reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    // The trend reader must add no points when it refuses a file.
    EXPECT_TRUE(points.empty());
  }
}

// A file at the bound is read; a line longer than any record line is one unreadable row, and the
// lines around it keep their values.
TEST_F(RecordsCsvFiles, ALineBeyondAnyRecordLineIsOneUnreadableRow) {
  const fs::path file = root_ / "PV_2024-03-05_14.txt";
  {
    std::ofstream out(file, std::ios::binary);
    // One good line, a line one byte over kRecordLineMaxBytes, a line of 196608 NUL bytes, then
    // two good lines. The last of those has no line end.
    out << kPvTitle << "14:00:00\t1\t2\t3\t4\t5\tOK\t\n"
        << std::string(kRecordLineMaxBytes + 1, 'x') << "\n"
        << std::string(3 * 65536, '\0') << "\n"
        << "14:00:02\t1\t2\t3\t4\t5\tOK\t\n"
        << "14:00:03\t7\t2\t3\t4\t5\tOK\t";  // the last line without its line end
  }
  const fs::path csvPath = root_ / "records.csv";
  int rows = 0;
  std::string reason;
  ASSERT_TRUE(Export_records_csv({file.string()}, csvPath.string(), &rows, &reason)) << reason;
  // Five rows: 14:00:00, the two overlong lines as one row each, 14:00:02 and 14:00:03. The title
  // line is no row.
  EXPECT_EQ(rows, 5);
  // An overlong line gets no date_time cell, only its reason. The 196608-byte NUL line also
  // becomes a single row, not several.
  const std::string unreadable = ",,,,,,unreadable: a line of more than 1024 bytes\r\n";
  EXPECT_EQ(Read(csvPath), kPvHeader + "2024-03-05T14:00:00,1,2,3,4,5,OK\r\n" + unreadable + unreadable +
                               "2024-03-05T14:00:02,1,2,3,4,5,OK\r\n2024-03-05T14:00:03,7,2,3,4,5,OK\r\n");
  std::vector<Trend_point> points;
  ASSERT_TRUE(Trend_read_record_file(file.string(), &points, &reason)) << reason;
  // The trend reader keeps only the three readable lines. The last point's first value of 7 proves
  // the unterminated final line was read.
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points.back().pv[0], 7.0);
}

}  // namespace

namespace {

// The menu command on the real main panel, headless: the file popups answered by the test.
class ExportMenuTest : public RecordsCsvFiles {
 protected:
  // Copies the panel file into root_/ui so that Load_Main_Panel, run from bin, can find it. The
  // language global is set and earlier UI state cleared before the driver is created, callbacks
  // are registered and the panel is loaded.
  void SetUp() override {
    RecordsCsvFiles::SetUp();
    fs::create_directories(root_ / "ui");
    fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "KT9M.uir", root_ / "ui" / "KT9M.uir");
    gvLang = 0;
    ui::ResetRuntime();
    driver_ = std::make_unique<ui::HeadlessDriver>();
    Register_KT9M_Callbacks();
    ASSERT_EQ(Load_Main_Panel(), 1) << GetUILastErrorText();
  }
  // Tears down in reverse order of SetUp: the driver, then the UI runtime, then the working folder
  // and temporary files.
  void TearDown() override {
    driver_.reset();
    ui::ResetRuntime();
    RecordsCsvFiles::TearDown();
  }
  std::unique_ptr<ui::HeadlessDriver> driver_;
};

// Writes one record in each of two hours. The file dialog answer depends on the request: a
// multiple-selection request gets the two records, in reverse hour order, and the save request
// gets day.csv.
TEST_F(ExportMenuTest, ChosenRecordsBecomeTheChosenCsvFile) {
  const int dp[5] = {1, 1, 1, 1, 1};
  const float pv[5] = {1, 2, 3, 4, 5};
  struct tm t = At(5, 9, 0, 0);
  PV_Record_at(&t, 5, dp, pv, 1);
  t = At(5, 10, 0, 0);
  PV_Record_at(&t, 5, dp, pv, 1);
  const std::string csv = (root_ / "day.csv").string();
  driver_->onFileSelect([&](const ui::FileRequest& r) -> std::vector<std::string> {
    if (r.multiple) return {(root_ / "Record/PV_2024-03-05_10.txt").string(), (root_ / "Record/PV_2024-03-05_09.txt").string()};
    return {csv};
  });
  driver_->pickMenu(gvMenu, MENU_EXPORT_CSV);

  // Two dialogs in order. The first opens records, multiple selection, starting in the canonical
  // Record folder. The second saves, offering a name built from the first and last hour chosen.
  ASSERT_EQ(driver_->fileRequests().size(), 2u);
  EXPECT_TRUE(driver_->fileRequests()[0].multiple);
  EXPECT_EQ(driver_->fileRequests()[0].directory, fs::canonical(root_ / "Record").string());
  EXPECT_TRUE(driver_->fileRequests()[1].save);
  EXPECT_EQ(driver_->fileRequests()[1].defaultName, "PV_2024-03-05_09_to_2024-03-05_10.csv");
  ASSERT_EQ(driver_->popups().size(), 1u);
  EXPECT_EQ(driver_->popups()[0].message, "2 rows written to " + csv);
  // The values keep the text the writer printed, 1.0 through 5.0, so the export does not reformat
  // them.
  EXPECT_EQ(Read(csv), kPvHeader + "2024-03-05T09:00:00,1.0,2.0,3.0,4.0,5.0,OK\r\n" +
                           "2024-03-05T10:00:00,1.0,2.0,3.0,4.0,5.0,OK\r\n");
}

TEST_F(ExportMenuTest, CancelWritesNothingAndAFailureSaysWhy) {
  // With no file-select handler installed yet, the first dialog returns nothing. The command stops
  // after that one request and shows no popup.
  driver_->pickMenu(gvMenu, MENU_EXPORT_CSV);  // no answer: the user cancels the first dialog
  EXPECT_EQ(driver_->fileRequests().size(), 1u);
  EXPECT_TRUE(driver_->popups().empty());

  const std::string csv = (root_ / "x.csv").string();
  driver_->onFileSelect([&](const ui::FileRequest& r) -> std::vector<std::string> {
    if (r.multiple) return {(root_ / "notes.txt").string()};
    return {csv};
  });
  std::ofstream(root_ / "notes.txt") << "hello\n";
  driver_->pickMenu(gvMenu, MENU_EXPORT_CSV);
  ASSERT_EQ(driver_->popups().size(), 1u);
  // The menu popup prefixes "Export failed: " and appends the two accepted name patterns after the
  // converter's reason.
  EXPECT_EQ(driver_->popups()[0].message, "Export failed: notes.txt: not a record file "
                                          "(PV_YYYY-MM-DD_HH.txt or ADC_Cnt_YYYY-MM-DD_HH.txt)");
  EXPECT_FALSE(fs::exists(csv));
}

// Switching language through the menu renames the export item. Switching back restores the English
// name.
TEST_F(ExportMenuTest, TheToolsMenuSpeaksBothLanguages) {
  char name[256] = "";
  driver_->pickMenu(gvMenu, MENU_CHINESE);
  GetMenuBarAttribute(gvMenu, MENU_EXPORT_CSV, ATTR_ITEM_NAME, name);
  EXPECT_STREQ(name, "紀錄匯出為 CSV...");
  driver_->pickMenu(gvMenu, MENU_ENGLISH);
  GetMenuBarAttribute(gvMenu, MENU_EXPORT_CSV, ATTR_ITEM_NAME, name);
  EXPECT_STREQ(name, "Export records as CSV...");
}

}  // namespace
