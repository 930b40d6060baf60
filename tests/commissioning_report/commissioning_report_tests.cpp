// The commissioning report from the File menu, as a technician makes it: the window asks for
// site, tag and technician, the PDF lands in the connection's commissioning folder and opens (or
// the path is said), Print... sends the same document; the PDF read back with poppler's tools.
#include <sys/stat.h>

#include <cstdlib>
#include <cstdio>
#include <sstream>

#include "cali_ids.h"
#include "cali_readings.h"
#include "globals.h"
#include "commissioning.h"
#include "commissioning_report.h"
#include "param_diff.h"
#include "pdf_tools.h"
#include "param_files_fixture.h"
#include "register_map.h"

namespace commissioning_report_test {
using kt9m_test::HavePoppler;
using kt9m_test::Output;
using kt9m_test::Quoted;

namespace {

using namespace param_files_test;

std::string PdfText(const std::string& pdf) { return Output("pdftotext -layout " + Quoted(pdf) + " - 2>/dev/null"); }
int PdfImages(const std::string& pdf) {
  std::istringstream lines(Output("pdfimages -list " + Quoted(pdf) + " 2>/dev/null"));
  std::string line;
  int count = -2;  // two header lines
  while (std::getline(lines, line)) count++;
  return std::max(count, 0);
}

// The text line of the table row of setting i (it starts with the register's address).
std::string RowLine(const std::string& text, int i) {
  char address[16];
  std::snprintf(address, sizeof address, "0x%04X", Write_all_setting_at(i).address);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, 6, address) == 0) return line;
  }
  return "";
}

std::string LineWith(const std::string& text, const std::string& part) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
    if (line.find(part) != std::string::npos) return line;
  return "";
}

// The first word of a shown value: a long ring label may wrap within its cell.
std::string FirstWord(const std::string& shown) { return shown.substr(0, shown.find(' ')); }

constexpr int kPvof1 = 27;  // PVOF 1 on page 1

class CommissioningReport : public ParamFiles {
 protected:
  void SetUp() override {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext, pdfimages) is not installed";
    ParamFiles::SetUp();
    fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "Report.uir", session().folder() / "ui" / "Report.uir");
    // The user's own settings folder, and a desktop opener that notes what it was given.
    config_ = session().folder() / "config";
    opener_ = session().folder() / "opener";
    fs::create_directories(opener_);
    SaveEnv("XDG_CONFIG_HOME", config_.string());
    SaveEnv("PATH", opener_.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    WriteFile(opener_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + (opener_ / "opened").string() +
                                        "\"\n");
    fs::permissions(opener_ / "xdg-open", fs::perms::owner_all);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value.second) {
        setenv(name.c_str(), value.first.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    ParamFiles::TearDown();
  }
  void SaveEnv(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = {old ? old : "", old != nullptr};
    setenv(name.c_str(), value.c_str(), 1);
  }

  void WriteAll(ui::HeadlessDriver& d) {
    d.answerQuestions(true);
    d.press(gvPanel, kWriteAllBtn);
    Tick(d);
  }

  // File > Commissioning report... (or Print...), the three fields typed, the action pressed.
  void Report(ui::HeadlessDriver& d, int item, const std::string& site, const std::string& tag,
              const std::string& technician) {
    d.pickMenu(gvMenu, item);
    const int panel = Report_panel();
    ASSERT_GT(panel, 0) << LastPopup(d);
    d.typeText(panel, REPORT_SITE, site);
    d.typeText(panel, REPORT_TAG, tag);
    d.typeText(panel, REPORT_TECHNICIAN, technician);
    d.press(panel, REPORT_ACTION);
  }

  // The reports in the folder, oldest name first.
  static std::vector<std::string> Reports(const std::string& folder) {
    std::vector<std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("report_", 0) == 0 && entry.path().extension() == ".pdf") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string Opened() { return ReadFile(opener_ / "opened"); }

  fs::path config_, opener_;
  std::map<std::string, std::pair<std::string, bool>> saved_;
};

struct Language {
  int lang;
  const char* site;
  const char* verified;
  const char* changed;
  const char* page;
  const char* asFound;
  const char* notRead;
  const char* noTrend;
  const char* adcCounts;
  const char* trOffset;
};
const Language kLanguages[] = {
    {0, "Site", "Verification: Write all OK, verified", "changed", "Page 1 of ", "As found", "not read",
     "The monitor did not run in the last 10 minutes", "ADC counts", "Temperature offset (Tr)"},
    {1, "場所", "驗證：寫入全部正確，已驗證", "已變更", "第 1 頁，共 ", "到場時", "未讀取", "最近 10 分鐘監視未執行", "ADC 計數",
     "溫度補償 (Tr)"},
};

// The header fields, every setting with its as-found and as-left value, the changed row marked,
// the verification and the calibration as last read, in both languages; the site's name keeps
// every character.
void PrintTo(const Language& l, std::ostream* os) { *os << (l.lang == 1 ? "Chinese" : "English"); }

class CommissioningReportIn : public CommissioningReport, public testing::WithParamInterface<Language> {};

TEST_P(CommissioningReportIn, HoldsTheHeaderEverySettingBothColumnsAndTheVerification) {
  const Language& l = GetParam();
  {
    Start([&](ui::HeadlessDriver& d) {
      ReadAllAtStart(d);
      gvLang = l.lang;
      instrument().PinAdcCount(0, 1234);
      instrument().PinAdcCount(9, 4321);
      d.setState(gvCali, CALI_ADC_TOGGLE, 1);
      d.advance(1.05);
      d.setState(gvCali, CALI_ADC_TOGGLE, 0);
      SetCtrlVal(gvPage1, kPvof1, -1.5);
      WriteAll(d);
      ASSERT_EQ(Commissioning_last_verification().state, COMMISSIONING_VERIFIED) << Status();
      d.clearPopups();
      Report(d, MENU_COMMISSIONING_REPORT, "Zürich – 高雄廠 Ω", "TIC-101", "Chen 陳");
      EXPECT_TRUE(d.popups().empty()) << LastPopup(d);
      EXPECT_EQ(Report_panel(), 0) << "the window closes once the report is written";

      const std::vector<std::string> reports = Reports(Commissioning_folder());
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(Opened(), "1\n" + (fs::current_path() / reports[0]).string() + "\n") << "the PDF as one argument";
      const std::string text = PdfText(reports[0]);
      for (const std::string& expected :
           {std::string("Zürich – 高雄廠 Ω"), std::string("TIC-101"), std::string("Chen 陳"), std::string(l.site),
            std::string("KT9M 1.0.0"), std::string(l.verified), std::string(l.page), std::string(l.asFound),
            "COM" + std::to_string(port()), std::string("9600 8N1"), std::string("0x61"), std::string("V05"),
            std::string("AD0 1234"), std::string("AD1 4321"), std::string(l.noTrend),
            fs::path(Commissioning_as_found_path()).filename().string()}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
      }
      // The ADC counts were read; the temperature offset was not.
      EXPECT_EQ(LineWith(text, l.adcCounts).find(l.notRead), std::string::npos) << LineWith(text, l.adcCounts);
      EXPECT_NE(LineWith(text, l.trOffset).find(l.notRead), std::string::npos) << LineWith(text, l.trOffset);

      Param_file found, left;
      std::string reason;
      ASSERT_TRUE(Param_file_parse(ReadFile(Commissioning_as_found_path()), &found, &reason)) << reason;
      ASSERT_TRUE(Param_file_parse(ReadFile(Commissioning_as_left_path()), &left, &reason)) << reason;
      int changed = 0;
      for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
        SCOPED_TRACE("setting " + std::to_string(i));
        const std::string row = RowLine(text, i);
        ASSERT_FALSE(row.empty()) << text;
        const std::string before = FirstWord(Para_shown_text(i, found.values));
        const std::string after = FirstWord(Para_shown_text(i, left.values));
        const std::size_t at = row.find(before);
        EXPECT_NE(at, std::string::npos) << row;
        EXPECT_NE(row.find(after, at == std::string::npos ? 0 : at + before.size()), std::string::npos) << row;
        const bool differs = found.values[i] != left.values[i];
        changed += differs;
        EXPECT_EQ(row.find(l.changed) != std::string::npos, differs) << row;
      }
      EXPECT_GE(changed, 1) << "PVOF 1 changed";
    });
  }
}
INSTANTIATE_TEST_SUITE_P(Languages, CommissioningReportIn, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language>& info) {
                           return info.param.lang == 1 ? std::string("Chinese") : std::string("English");
                         });

// No write all yet: the as-left column says so, and nothing is marked changed; a user's role
// does not see the calibration page, so its state is not read.
TEST_F(CommissioningReport, WithoutAsLeftTheColumnSaysSo) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    gvUser = 0;
    Report(d, MENU_COMMISSIONING_REPORT, "Site", "Tag", "Tech");
    const std::vector<std::string> reports = Reports(Commissioning_folder());
    ASSERT_EQ(reports.size(), 1u) << LastPopup(d);
    const std::string text = PdfText(reports[0]);
    EXPECT_NE(text.find("Verification: no write all in this connection."), std::string::npos) << text;
    EXPECT_NE(text.find("not read (the calibration page is not shown to this role)"), std::string::npos) << text;
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
      const std::string row = RowLine(text, i);
      EXPECT_NE(row.find("no as-left record"), std::string::npos) << row;
      EXPECT_EQ(row.find("changed"), std::string::npos) << row;
    }
  });
}

// The monitor ran: the last minutes of the trend are a picture in the PDF; before it ran there
// is none, and a line says why.
TEST_F(CommissioningReport, TheTrendIsAPictureWhenTheMonitorRan) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Report(d, MENU_COMMISSIONING_REPORT, "Site", "Tag", "Tech");
    d.setState(gvPanel, kMonitorToggle, 1);
    for (int s = 0; s < 20; s++) d.advance(1.0);
    d.setState(gvPanel, kMonitorToggle, 0);
    Report(d, MENU_COMMISSIONING_REPORT, "Site", "Tag", "Tech");
    const std::vector<std::string> reports = Reports(Commissioning_folder());
    ASSERT_EQ(reports.size(), 2u) << "two reports within one second never share a name";
    EXPECT_EQ(PdfImages(reports[0]), 0);
    EXPECT_NE(PdfText(reports[0]).find("The monitor did not run in the last 10 minutes"), std::string::npos);
    EXPECT_EQ(PdfImages(reports[1]), 1) << Output("pdfimages -list " + Quoted(reports[1]));
    EXPECT_NE(PdfText(reports[1]).find("PV of each channel from"), std::string::npos);
  });
}

// Site, tag and technician come back the next time, from the user's own settings folder.
TEST_F(CommissioningReport, SiteTagAndTechnicianAreRememberedForTheUser) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Report(d, MENU_COMMISSIONING_REPORT, "Zürich – 高雄廠 Ω", "TIC-101", "Chen 陳");
    const fs::path file = config_ / "kt9m" / "report.ini";
    ASSERT_TRUE(fs::exists(file));
    struct stat st {};
    ASSERT_EQ(stat((config_ / "kt9m").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the folder is the user's alone";
  });
  kt9m_test::ResetConfiguratorState();
  ui::ResetRuntime();
  Start([&](ui::HeadlessDriver& d) {
    d.pickMenu(gvMenu, MENU_COMMISSIONING_REPORT);
    ASSERT_GT(Report_panel(), 0);
    EXPECT_EQ(Text(Report_panel(), REPORT_SITE), "Zürich – 高雄廠 Ω");
    EXPECT_EQ(Text(Report_panel(), REPORT_TAG), "TIC-101");
    EXPECT_EQ(Text(Report_panel(), REPORT_TECHNICIAN), "Chen 陳");
    d.press(Report_panel(), REPORT_CANCEL);
    EXPECT_EQ(Report_panel(), 0);
  });
}

// A setting the instrument clamped: the verification line says how many were not kept, and the
// list beside it gives what was written and what the instrument holds, marked.
TEST_F(CommissioningReport, SettingsNotKeptAreListedWithWrittenAndHeldValues) {
  instrument().Clamp(0x000B, 0, 200);  // AL1 set point of channel 1: 500 on the pages
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    WriteAll(d);
    ASSERT_EQ(Commissioning_last_verification().state, COMMISSIONING_NOT_KEPT) << Status();
    if (Compare_panel() > 0) d.close(Compare_panel());
    Report(d, MENU_COMMISSIONING_REPORT, "Site", "Tag", "Tech");
    const std::vector<std::string> reports = Reports(Commissioning_folder());
    ASSERT_EQ(reports.size(), 1u) << LastPopup(d);
    const std::string text = PdfText(reports[0]);
    EXPECT_NE(text.find("Verification: Write all OK, 1 setting not kept"), std::string::npos) << text;
    const std::string listed = LineWith(text, "0x000B");
    EXPECT_NE(listed.find("AL1 of CH 1 Set point"), std::string::npos) << listed;
    const std::size_t written = listed.find("50.0");
    ASSERT_NE(written, std::string::npos) << listed;
    EXPECT_NE(listed.find("20.0", written), std::string::npos) << "written, then held: " << listed;
    EXPECT_NE(text.find("Instrument holds"), std::string::npos);
  });
}

// No desktop viewer: the report is still written, and the message says why and where it is.
TEST_F(CommissioningReport, WithoutAViewerTheReasonAndThePathAreSaid) {
  fs::remove(opener_ / "xdg-open");
  setenv("PATH", opener_.c_str(), 1);
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.clearPopups();
    Report(d, MENU_COMMISSIONING_REPORT, "Site", "Tag", "Tech");
    const std::vector<std::string> reports = Reports(Commissioning_folder());
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(d.popups().size(), 1u);
    const std::string message = d.popups()[0].message;
    EXPECT_NE(message.find("cannot be opened on this desktop (xdg-open not found: install xdg-utils)"),
              std::string::npos) << message;
    EXPECT_NE(message.find((fs::current_path() / reports[0]).string()), std::string::npos) << message;
  });
}

// Print... draws the same document for the printer the print dialog gives; a cancelled dialog
// prints nothing and leaves the window open.
TEST_F(CommissioningReport, PrintSendsTheSameDocument) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    gvLang = 1;
    Report(d, MENU_PRINT_REPORT, "高雄廠", "TIC-101", "Chen");
    ASSERT_EQ(d.printRequests().size(), 1u);
    EXPECT_EQ(d.printRequests()[0].title, "KT9M 調試報告");
    EXPECT_GT(Report_panel(), 0) << "cancelled: the window stays";
    const std::string printed = (session().folder() / "printed.pdf").string();
    d.onPrint([&](const ui::PrintRequest&) { return printed; });
    d.press(Report_panel(), REPORT_ACTION);
    EXPECT_EQ(Report_panel(), 0);
    const std::string text = PdfText(printed);
    for (const char* expected : {"KT9M 調試報告", "高雄廠", "TIC-101", "到場時", "無離場時參數檔", "第 1 頁，共 "})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_TRUE(Reports(Commissioning_folder()).empty()) << "printing writes no report file";
  });
}

}  // namespace
}  // namespace commissioning_report_test

// What the calibration page read belongs to the instrument it was read from: once the
// configurator has moved to another device ID (or port, or model), a report no longer shows it.
TEST(CaliReadings, ReadingsOfOneInstrumentNeverStandForAnother) {
  const int saved[4] = {gvCOM, gvID, gvHW, gvFW};
  Cali_readings_forget();
  gvCOM = 200;
  gvID = 1;
  gvHW = 0x61;
  gvFW = 5;
  const int adc[kCaliAdcCounts] = {11, 12, 21, 22, 31, 32, 41, 42, 51, 52};
  Cali_note_adc(adc);
  Cali_note_tr(812, 25.4, -0.3);
  EXPECT_TRUE(Cali_last_readings().adcRead);
  EXPECT_EQ(Cali_last_readings().adc[9], 52);
  EXPECT_TRUE(Cali_last_readings().trRead);

  gvID = 7;
  EXPECT_FALSE(Cali_last_readings().adcRead) << "ID 7 was never read";
  EXPECT_FALSE(Cali_last_readings().trRead);
  Cali_note_tr(640, 19.0, 0.0);
  EXPECT_TRUE(Cali_last_readings().trRead);
  EXPECT_FALSE(Cali_last_readings().adcRead);
  gvFW = 6;
  EXPECT_FALSE(Cali_last_readings().trRead) << "another identification is another instrument";

  Cali_readings_forget();
  gvCOM = saved[0];
  gvID = saved[1];
  gvHW = saved[2];
  gvFW = saved[3];
}
