// Commissioning: a write all read back and compared with what it sent, the as-found file of each
// instrument met and the as-left file of each verified write all.
#include <ctime>

#include "commissioning.h"
#include "menu_commands.h"
#include "param_file.h"
#include "param_files_fixture.h"

namespace commissioning_test {
namespace {

using namespace param_files_test;


class Commissioning : public ParamFiles {
 protected:
  // The parameter files under the working folder's Commissioning/, as paths relative to it.
  static std::vector<std::string> KeptFiles() {
    std::vector<std::string> files;
    if (!fs::exists("Commissioning")) return files;
    for (const auto& entry : fs::recursive_directory_iterator("Commissioning"))
      if (entry.is_regular_file()) files.push_back(entry.path().generic_string());
    std::sort(files.begin(), files.end());
    return files;
  }
  static std::vector<std::string> KeptOf(const std::string& kind) {
    std::vector<std::string> out;
    for (const std::string& f : KeptFiles())
      if (fs::path(f).filename().string().rfind(kind + "_", 0) == 0) out.push_back(f);
    return out;
  }
  // The values a kept file holds; fails the test when it does not parse.
  // Every write-all register as the simulator holds it, as the register means it.
  std::vector<int> Held() {
    std::vector<int> out = InstrumentRegisters();
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) out[i] = Para_value_of_register(Write_all_setting_at(i).address, out[i]);
    return out;
  }
  static std::vector<int> FileValues(const std::string& path) {
    Param_file file;
    std::string reason;
    EXPECT_TRUE(Param_file_parse(ReadFile(path), &file, &reason)) << path << ": " << reason;
    return std::vector<int>(file.values, file.values + WRITE_ALL_ENTRIES);
  }
  void WriteAll(ui::HeadlessDriver& d) {
    d.answerQuestions(true);
    d.press(gvPanel, kWriteAllBtn);
    Tick(d);
  }
  // The functions of the requests since the log was cleared, in order.
  std::vector<int> Functions() {
    std::vector<int> out;
    for (const auto& e : log().Entries()) out.push_back(e.request ? e.request->function : -1);
    return out;
  }
  void AddToSetup(const std::string& more) { WriteFile(SETUP_INI_FILE, ReadFile(SETUP_INI_FILE) + more); }
};

// A write all the instrument keeps is read back after all 62 writes, with reads only, says so in
// green, and keeps what the instrument now holds as an as-left file beside the as-found one.
TEST_F(Commissioning, AVerifiedWriteAllReadsBackAfterTheWritesAndKeepsAnAsLeftFile) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const std::string folder = Commissioning_folder();
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    EXPECT_EQ(folder, "Commissioning/" + std::string(today) + "_COM" + std::to_string(port()) + "_ID1");
    ASSERT_EQ(KeptOf("as-found").size(), 1u);
    EXPECT_EQ(KeptOf("as-found")[0], Commissioning_as_found_path());
    EXPECT_EQ(FileValues(Commissioning_as_found_path()), Held());
    EXPECT_EQ(Commissioning_last_verification().state, COMMISSIONING_NOT_RUN);

    SetCtrlVal(gvPage1, 27, -1.5);  // PVOF 1: the instrument is changed, not only written again
    log().Clear();
    WriteAll(d);
    EXPECT_EQ(Status(), "Write all OK, verified");
    EXPECT_EQ(StatusColour(), UI_GREEN);
    EXPECT_EQ(Compare_panel(), 0) << "nothing to list";

    // The 62 writes come first, whole; after them the instrument is only read.
    const std::vector<int> functions = Functions();
    const auto firstWrite = std::find(functions.begin(), functions.end(), 6);
    ASSERT_NE(firstWrite, functions.end());
    EXPECT_EQ(std::count(functions.begin(), functions.end(), 6), 62);
    EXPECT_TRUE(std::all_of(firstWrite, firstWrite + 62, [](int f) { return f == 6; }));
    EXPECT_GE(functions.end() - (firstWrite + 62), 5) << "the read-back reads block by block";
    EXPECT_TRUE(std::all_of(firstWrite + 62, functions.end(), [](int f) { return f == 3; }));

    const Commissioning_verification& v = Commissioning_last_verification();
    EXPECT_EQ(v.state, COMMISSIONING_VERIFIED);
    EXPECT_EQ(v.notKept, 0);
    const std::vector<int> pages = PageValues();
    EXPECT_EQ(std::vector<int>(v.written, v.written + WRITE_ALL_ENTRIES), pages);
    EXPECT_EQ(std::vector<int>(v.held, v.held + WRITE_ALL_ENTRIES), pages);
    EXPECT_FALSE(v.when.empty());

    ASSERT_EQ(KeptOf("as-left").size(), 1u);
    EXPECT_EQ(KeptOf("as-left")[0], Commissioning_as_left_path());
    EXPECT_EQ(fs::path(Commissioning_as_left_path()).parent_path().generic_string(), folder);
    EXPECT_EQ(FileValues(Commissioning_as_left_path()), Held());
    EXPECT_NE(FileValues(Commissioning_as_left_path()), FileValues(Commissioning_as_found_path()));
  });
}

// A value the instrument quietly clamps: the write was answered, the read-back shows otherwise.
// The status says how many were not kept, in red, and the window lists each with both values as
// the pages show them; no as-left file is kept.
TEST_F(Commissioning, SettingsTheInstrumentClampsAreListedAsNotKept) {
  instrument().Clamp(0x000B, 0, 200);  // AL1 set point of channel 1: 500 on the pages
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    WriteAll(d);
    EXPECT_EQ(Status(), "Write all OK, 1 setting not kept");
    EXPECT_EQ(StatusColour(), UI_RED);
    const Commissioning_verification& v = Commissioning_last_verification();
    EXPECT_EQ(v.state, COMMISSIONING_NOT_KEPT);
    EXPECT_EQ(v.notKept, 1);
    const int at = Write_all_position(0x000B);
    ASSERT_GE(at, 0);
    EXPECT_EQ(v.written[at], 500);
    EXPECT_EQ(v.held[at], 200);

    const std::vector<std::vector<std::string>> rows = CompareTable();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "AL1 of CH 1 Set point") << "the setting as compare names it";
    EXPECT_EQ(rows[0][1], "0x000B");
    EXPECT_EQ(rows[0][2].rfind("50.0", 0), 0u) << rows[0][2];
    EXPECT_EQ(rows[0][3].rfind("20.0", 0), 0u) << rows[0][3];
    EXPECT_NE(rows[0][3].find("C"), std::string::npos) << "with its unit: " << rows[0][3];
    EXPECT_NE(Text(Compare_panel(), COMPARE_SUMMARY).find("1 of 62"), std::string::npos);
    EXPECT_TRUE(KeptOf("as-left").empty());
    EXPECT_EQ(Commissioning_as_left_path(), "");

    // A second clamp, in Chinese: the count and both languages.
    instrument().Clamp(0x0006, -3, 3);  // PV offset of channel 1
    SetCtrlVal(gvPage1, 27, -1.5);
    d.pickMenu(gvMenu, MENU_CHINESE);
    WriteAll(d);
    EXPECT_EQ(Status(), "寫入全部正確，2 個設定未保留");
    EXPECT_EQ(StatusColour(), UI_RED);
    ASSERT_EQ(CompareTable().size(), 2u);
    EXPECT_EQ(CompareTable()[0][1], "0x0006");
    EXPECT_EQ(CompareTable()[0][3].rfind("-0.3", 0), 0u) << CompareTable()[0][3];
    EXPECT_TRUE(KeptOf("as-left").empty());
  });
}

// With [write] verify = off nothing is read after the writes and the documented text stands alone;
// a value that is neither on nor off is said at start, and verification stays on.
TEST_F(Commissioning, VerifyOffReadsNothingBackAndAWrongValueIsSaid) {
  AddToSetup("[write]\nverify = off\n");
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    EXPECT_EQ(Commissioning_verify_on(), 0);
    log().Clear();
    WriteAll(d);
    EXPECT_EQ(Status(), "Write all OK");
    EXPECT_EQ(StatusColour(), UI_GREEN);
    const std::vector<int> functions = Functions();
    ASSERT_FALSE(functions.empty());
    EXPECT_EQ(functions.back(), 6) << "nothing after the last write";
    EXPECT_EQ(Commissioning_last_verification().state, COMMISSIONING_UNVERIFIED);
    EXPECT_TRUE(KeptOf("as-left").empty()) << "an unverified write all keeps nothing";
  });
}

TEST_F(Commissioning, AVerifyValueNotUnderstoodIsSaidAndVerificationStaysOn) {
  AddToSetup("[write]\nverify = maybe\n");
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    bool said = false;
    for (const auto& p : d.popups()) said |= p.message.find("[write] verify = maybe is not on or off") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_EQ(Commissioning_verify_on(), 1);
    WriteAll(d);
    EXPECT_EQ(Status(), "Write all OK, verified");
  });
}

// As found is kept once per instrument: a second read all adds none; an instrument at another
// device ID is another instrument, with a folder of its own.
TEST_F(Commissioning, AsFoundIsKeptOncePerInstrument) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    ASSERT_EQ(KeptFiles().size(), 1u);
    const std::string first = Commissioning_as_found_path();
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    ASSERT_EQ(Status(), "Read all OK");
    EXPECT_EQ(KeptFiles(), std::vector<std::string>{first});

    // The instrument on the line now answers at ID 7, and the configurator is set to it.
    instrument().Poke(0x001E, 7);
    gvID = 7;
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    ASSERT_EQ(Status(), "Read all OK");
    ASSERT_EQ(KeptOf("as-found").size(), 2u);
    EXPECT_NE(Commissioning_as_found_path(), first);
    EXPECT_EQ(Commissioning_folder().substr(Commissioning_folder().size() - 4), "_ID7");
    EXPECT_NE(fs::path(Commissioning_as_found_path()).parent_path(), fs::path(first).parent_path());
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    EXPECT_EQ(KeptFiles().size(), 2u);
  });
}

// A write all that moves the instrument to another device ID reads it back there, and it stays the
// same instrument: its as-left file goes beside its as-found file, and a read all at the new ID
// adds no as-found file.
TEST_F(Commissioning, AWriteAllThatMovesTheDeviceIdIsVerifiedThereAndStaysOneInstrument) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const std::string folder = Commissioning_folder();
    SetCtrlVal(gvPage1, 13, 5);  // ADDR
    log().Clear();
    WriteAll(d);
    EXPECT_EQ(Status(), "Write all OK, verified: the instrument now answers at ID 5, 9600 8N1; KT9M_COMs.dat updated");
    ASSERT_EQ(gvID, 5);
    const auto reads = log().Matching(3);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().request->id, 5) << "the read-back goes to the new device ID";
    EXPECT_EQ(Commissioning_folder(), folder);
    ASSERT_EQ(KeptOf("as-left").size(), 1u);
    EXPECT_EQ(fs::path(KeptOf("as-left")[0]).parent_path().generic_string(), folder);
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    ASSERT_EQ(Status(), "Read all OK");
    EXPECT_EQ(KeptOf("as-found").size(), 1u);
  });
}

// A file that cannot be kept says why after the documented text; nothing counts as kept, so the
// next complete read all tries again.
TEST_F(Commissioning, AnAsFoundFileThatCannotBeWrittenSaysWhyAndIsTriedAgain) {
  WriteFile("Commissioning", "a file where the folder belongs\n");
  Start([&](ui::HeadlessDriver& d) {
    Tick(d);
    EXPECT_EQ(Status().rfind("Read all OK; the as-found file was not written: Commissioning/", 0), 0u) << Status();
    EXPECT_NE(Status().find("Not a directory"), std::string::npos) << Status();
    EXPECT_EQ(Commissioning_as_found_path(), "");
    fs::remove("Commissioning");
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    EXPECT_EQ(Status(), "Read all OK");
    ASSERT_EQ(KeptOf("as-found").size(), 1u);
    EXPECT_EQ(FileValues(KeptOf("as-found")[0]), Held());
  });
}

struct Interruption {
  const char* what;
  std::function<void(sim::Faults&)> fault;
  const char* documented;  // the status begins with it
};

class CommissioningInterrupted : public Commissioning, public testing::WithParamInterface<Interruption> {};

// A write all that stops half way, or whose read-back fails, keeps no as-left file and leaves the
// verification unverified.
TEST_P(CommissioningInterrupted, KeepsNoAsLeftFile) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    GetParam().fault(faults());
    WriteAll(d);
    EXPECT_EQ(Status().rfind(GetParam().documented, 0), 0u) << Status();
    EXPECT_EQ(StatusColour(), UI_RED);
    EXPECT_EQ(Commissioning_last_verification().state, COMMISSIONING_UNVERIFIED);
    EXPECT_TRUE(KeptOf("as-left").empty());
    EXPECT_EQ(Commissioning_as_left_path(), "");
    EXPECT_EQ(KeptOf("as-found").size(), 1u);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CommissioningInterrupted,
    testing::Values(
        Interruption{"refused", [](sim::Faults& f) { f.OnAddress({sim::FaultKind::kException, 3}, 0x0015, 6, 1); },
                     "Write all Error"},
        Interruption{"silent", [](sim::Faults& f) { f.OnAddress({sim::FaultKind::kNoReply, 0}, 0x0021, 6); },
                     "Write all Error"},
        Interruption{"read_back_fails", [](sim::Faults& f) { f.OnAddress({sim::FaultKind::kNoReply, 0}, 0x000B, 3); },
                     "Write all OK, not verified: reading 5 registers from 0x000B failed: "}),
    [](const testing::TestParamInfo<Interruption>& info) { return std::string(info.param.what); });

// Files kept within one second get names of their own, and a file already there is never
// written over.
TEST_F(Commissioning, FilesWithinOneSecondNeverCollide) {
  Commissioning_set_clock([]() -> long long {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 15;
    t.tm_hour = 10;
    t.tm_min = 31;
    t.tm_sec = 7;
    t.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&t));
  });
  const std::string folder = "Commissioning/2026-12-15_COM" + std::to_string(port()) + "_ID1";
  fs::create_directories(folder);
  WriteFile(folder + "/as-left_2026-12-15T10-31-07.kt9m", "someone's notes\n");
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    EXPECT_EQ(Commissioning_as_found_path(), folder + "/as-found_2026-12-15T10-31-07.kt9m");
    WriteAll(d);
    ASSERT_EQ(Status(), "Write all OK, verified");
    EXPECT_EQ(Commissioning_as_left_path(), folder + "/as-left_2026-12-15T10-31-07_2.kt9m");
    WriteAll(d);
    ASSERT_EQ(Status(), "Write all OK, verified");
    EXPECT_EQ(Commissioning_as_left_path(), folder + "/as-left_2026-12-15T10-31-07_3.kt9m");
  });
  EXPECT_EQ(ReadFile(folder + "/as-left_2026-12-15T10-31-07.kt9m"), "someone's notes\n");
  EXPECT_EQ(FileValues(folder + "/as-left_2026-12-15T10-31-07_2.kt9m"), Held());
  EXPECT_EQ(FileValues(folder + "/as-left_2026-12-15T10-31-07_3.kt9m"), Held());
  EXPECT_EQ(KeptFiles().size(), 4u) << "no temporary file left behind";
}

}  // namespace
}  // namespace commissioning_test
