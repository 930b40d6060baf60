// Provisioning: one parameter file to several instruments on one line, each keeping its own
// device ID, baud rate and frame, verified, with its as-found and as-left files.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "commissioning.h"
#include "param_diff.h"
#include "param_file.h"
#include "param_files_fixture.h"
#include "menu_commands.h"
#include "pdf_tools.h"
#include "provision.h"
#include "provision_report.h"
#include "provision_window.h"
#include "survey.h"

namespace provision_test {
namespace {

using namespace param_files_test;

constexpr int kIdRegister = 0x001E, kBaudRegister = 0x001F, kFrameRegister = 0x0020;
bool IsLink(int address) { return address >= kIdRegister && address <= kFrameRegister; }

class Provision : public ParamFiles {
 protected:
  // A site's file: the instrument's registers with the site settings over them, and a link
  // (ID 9, 38400 8E1) that no instrument on the line may take.
  Param_file SiteFile() {
    Param_file file;
    file.hardware = 0x61;
    file.firmware = 5;
    file.saved = "2026-12-01T08:00:00";
    file.origin = "instrument COM3, ID 1";
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
      const int address = Write_all_setting_at(i).address;
      int raw = instrument().Read(static_cast<uint16_t>(address));
      if (const auto site = kSiteSettings.find(address); site != kSiteSettings.end()) raw = site->second;
      if (address == kIdRegister) raw = 9;
      if (address == kBaudRegister) raw = 3;
      if (address == kFrameRegister) raw = 3;
      file.values[i] = Para_value_of_register(address, raw);
    }
    return file;
  }
  // The site settings that differ from what the simulator holds now.
  int SiteDifferences() {
    int n = 0;
    for (const auto& [address, value] : kSiteSettings) n += instrument().Read(static_cast<uint16_t>(address)) != value;
    return n;
  }
  // The writes (function 6) heard by device ID id, in order.
  std::vector<Write> WritesTo(int id) {
    std::vector<Write> out;
    for (const sim::LoggedRequest& e : log().Matching(6))
      if (e.request->id == id) out.push_back({e.request->address, e.request->value});
    return out;
  }
  int ActedWritesTo(int id) {
    int n = 0;
    for (const sim::LoggedRequest& e : log().Matching(6)) n += e.request->id == id && e.acted;
    return n;
  }
  static std::vector<std::string> KeptFiles(const std::string& folder) {
    std::vector<std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
  }
  std::string FolderOf(int id) {
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    return "Commissioning/" + std::string(today) + "_COM" + std::to_string(port()) + "_ID" + std::to_string(id);
  }
};

// The acceptance on one line: the file's settings reach the instrument, its own link stays, the
// 62 writes go in write all's order, and the settings are read back and kept as files. A device
// ID nobody answers is said with its reason and gets nothing; a second run writes nothing.
TEST_F(Provision, TheFileReachesTheInstrumentWithItsOwnLinkAndASecondRunSkipsIt) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const int id = gvID, hw = gvHW, fw = gvFW, com = gvCOM;
    const Param_file file = SiteFile();
    const std::vector<int> before = InstrumentRegisters();
    Provision_run run;
    Provision_begin(&run, file, "site.kt9m", port(), {7, 1, 7, 0, 300});
    ASSERT_EQ(run.instruments.size(), 2u) << "in ID order, each once, none outside 1 to 247";
    EXPECT_EQ(run.instruments[0].id, 1);
    EXPECT_EQ(run.instruments[1].id, 7);

    log().Clear();
    Provision_prepare_all(&run);
    EXPECT_TRUE(log().Matching(6).empty()) << "reading writes nothing";
    const Provision_instrument& one = run.instruments[0];
    const Provision_instrument& seven = run.instruments[1];
    EXPECT_EQ(one.state, PROVISION_READY);
    EXPECT_EQ(one.changes, SiteDifferences()) << "the link three are the instrument's own, so they do not count";
    EXPECT_EQ(one.fw, 5);
    EXPECT_EQ(seven.state, PROVISION_CANNOT_READ);
    EXPECT_NE(seven.reason[0].find("no reply from device 7"), std::string::npos) << seven.reason[0];
    EXPECT_EQ(Provision_plan_text(seven, 0).rfind("cannot be read: no reply from device 7", 0), 0u);
    EXPECT_EQ(Provision_plan_text(one, 0), std::to_string(SiteDifferences()) + " settings will change");
    EXPECT_EQ(KeptFiles(FolderOf(1)).size(), 1u) << "the as-found file was kept at start-up's read all";
    EXPECT_EQ(gvID, id);
    EXPECT_EQ(gvCOM, com);

    log().Clear();
    Provision_run_all(&run);
    EXPECT_EQ(one.state, PROVISION_VERIFIED) << Provision_result_text(one, 0);
    EXPECT_EQ(Provision_result_text(one, 0), "done, verified");
    EXPECT_EQ(Provision_result_text(one, 1), "完成，已驗證");
    EXPECT_EQ(Provision_result_text(seven, 0).rfind("failed: cannot be read: no reply from device 7", 0), 0u);
    EXPECT_TRUE(WritesTo(7).empty());

    // The documented 62 writes in their order, the link three being the instrument's own.
    const std::vector<Write> writes = WritesTo(1);
    ASSERT_EQ(writes.size(), static_cast<size_t>(WRITE_ALL_ENTRIES));
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
      const int address = Write_all_setting_at(i).address;
      SCOPED_TRACE("write " + std::to_string(i + 1));
      EXPECT_EQ(writes[i].address, address);
      EXPECT_EQ(writes[i].value, IsLink(address) ? before[i] : file.values[i] & 0xFFFF);
    }
    const std::vector<int> after = InstrumentRegisters();
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
      const int address = Write_all_setting_at(i).address;
      SCOPED_TRACE(address);
      EXPECT_EQ(after[i], IsLink(address) ? before[i] : file.values[i] & 0xFFFF);
    }
    EXPECT_EQ(after[Write_all_position(kIdRegister)], 1);
    // Only reads after the writes: the read-back.
    const std::vector<sim::LoggedRequest> entries = log().Entries();
    const auto last_write = std::find_if(entries.rbegin(), entries.rend(), [](const sim::LoggedRequest& e) {
      return e.request && e.request->function == 6;
    });
    EXPECT_GE(last_write - entries.rbegin(), 5) << "read back block by block";

    // The files of the instrument, in its own folder: the as-found of start-up, the as-left now.
    const std::vector<std::string> kept = KeptFiles(FolderOf(1));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].rfind("as-found_", 0), 0u);
    EXPECT_EQ(kept[1].rfind("as-left_", 0), 0u);
    EXPECT_EQ(one.asLeft, FolderOf(1) + "/" + kept[1]);
    Param_file left;
    std::string reason;
    ASSERT_TRUE(Param_file_parse(ReadFile(one.asLeft), &left, &reason)) << reason;
    EXPECT_EQ(left.values[Write_all_position(kIdRegister)], 1);
    EXPECT_FALSE(fs::exists(FolderOf(7))) << "nothing is kept for an ID that never answered";

    // The configurator is back on its own instrument, and knows what it holds now.
    EXPECT_EQ(gvID, id);
    EXPECT_EQ(gvHW, hw);
    EXPECT_EQ(gvFW, fw);
    EXPECT_EQ(gvCOM, com);
    int known[WRITE_ALL_ENTRIES];
    ASSERT_EQ(Paras_baseline_get(known), BASELINE_INSTRUMENT);
    EXPECT_EQ(std::vector<int>(known, known + WRITE_ALL_ENTRIES),
              std::vector<int>(one.verification.held, one.verification.held + WRITE_ALL_ENTRIES));

    // Again: the instrument verifies equal and hears no write.
    Provision_run again;
    Provision_begin(&again, file, "site.kt9m", port(), {1});
    log().Clear();
    Provision_prepare_all(&again);
    EXPECT_EQ(again.instruments[0].state, PROVISION_EQUAL);
    EXPECT_EQ(Provision_plan_text(again.instruments[0], 0), "already equal, skipped");
    Provision_run_all(&again);
    EXPECT_EQ(Provision_result_text(again.instruments[0], 0), "already equal, skipped");
    EXPECT_TRUE(log().Matching(6).empty());
    EXPECT_EQ(KeptFiles(FolderOf(1)).size(), 2u) << "as found is kept once per instrument";
  });
}

struct Outcome {
  const char* what;
  std::function<void(sim::Instrument&, sim::Faults&)> arrange;
  int state;
  const char* english;  // the result begins with it
  const char* chinese;
  bool keepsAsLeft;
};

class ProvisionOutcome : public Provision, public testing::WithParamInterface<Outcome> {};

// How one instrument can end, each with its result text in both languages; only a verified one
// gets an as-left file.
TEST_P(ProvisionOutcome, IsSaidWithItsReason) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const Param_file file = SiteFile();
    Provision_run run;
    Provision_begin(&run, file, "site.kt9m", port(), {1});
    Provision_prepare_all(&run);
    ASSERT_EQ(run.instruments[0].state, PROVISION_READY);
    GetParam().arrange(instrument(), faults());
    Provision_run_all(&run);
    const Provision_instrument& in = run.instruments[0];
    EXPECT_EQ(in.state, GetParam().state);
    EXPECT_EQ(Provision_result_text(in, 0).rfind(GetParam().english, 0), 0u) << Provision_result_text(in, 0);
    EXPECT_EQ(Provision_result_text(in, 1).rfind(GetParam().chinese, 0), 0u) << Provision_result_text(in, 1);
    EXPECT_EQ(!in.asLeft.empty(), GetParam().keepsAsLeft);
    EXPECT_EQ(gvID, 1);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProvisionOutcome,
    testing::Values(
        Outcome{"clamped", [](sim::Instrument& i, sim::Faults&) { i.Clamp(0x000C, 0, 200); }, PROVISION_NOT_KEPT,
                "1 not kept", "1 個未保留", false},
        Outcome{"refused", [](sim::Instrument&, sim::Faults& f) { f.OnAddress({sim::FaultKind::kException, 3}, 0x0015, 6, 1); },
                PROVISION_FAILED, "failed: ", "失敗：", false},
        Outcome{"silent_mid_way", [](sim::Instrument&, sim::Faults& f) { f.OnAddress({sim::FaultKind::kNoReply, 0}, 0x0024, 6); },
                PROVISION_FAILED, "failed: no reply from device 1", "失敗：", false},
        Outcome{"read_back_fails", [](sim::Instrument&, sim::Faults& f) { f.OnAddress({sim::FaultKind::kNoReply, 0}, 0x000B, 3); },
                PROVISION_UNVERIFIED, "done, not verified: no reply from device 1", "完成，未驗證：", false}),
    [](const testing::TestParamInfo<Outcome>& info) { return std::string(info.param.what); });

// A clamped setting is listed with what was written and what the instrument holds.
TEST_F(Provision, ASettingNotKeptCarriesWrittenAndHeld) {
  instrument().Clamp(0x000C, 0, 200);
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Provision_run run;
    Provision_begin(&run, SiteFile(), "site.kt9m", port(), {1});
    Provision_prepare_all(&run);
    Provision_run_all(&run);
    const Provision_instrument& in = run.instruments[0];
    ASSERT_EQ(in.state, PROVISION_NOT_KEPT);
    EXPECT_EQ(in.verification.notKept, 1);
    const int at = Write_all_position(0x000C);
    EXPECT_EQ(in.verification.written[at], 250);
    EXPECT_EQ(in.verification.held[at], 200);
    EXPECT_EQ(instrument().Read(0x000C), 200);
  });
}

// With verify = off nothing is read back after the writes, and the result says so.
TEST_F(Provision, VerifyOffIsHonoured) {
  WriteFile(SETUP_INI_FILE, ReadFile(SETUP_INI_FILE) + "[write]\nverify = off\n");
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Provision_run run;
    Provision_begin(&run, SiteFile(), "site.kt9m", port(), {1});
    Provision_prepare_all(&run);
    log().Clear();
    Provision_run_all(&run);
    EXPECT_EQ(Provision_result_text(run.instruments[0], 0), "done, not verified (verify = off)");
    const std::vector<sim::LoggedRequest> entries = log().Entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().request->function, 6) << "nothing after the last write";
  });
}


// Three instruments on one line, at device IDs 1, 2 and 7.
class ProvisionBus : public Provision {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions options;
    for (int id : {1, 2, 7}) {
      sim::Config c = kt9m_test::DefaultConfig();
      c.link.id = id;
      if (id == 7) c.firmware = 6;
      options.bus.push_back(c);
    }
    return options;
  }
  void SetUp() override {
    Provision::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "Provision.uir", session().folder() / "ui" / "Provision.uir");
    // The user's own settings folder (the report's site and technician), and a desktop opener
    // that notes the file it was given.
    SaveEnv("XDG_CONFIG_HOME", (session().folder() / "config").string());
    opener_ = session().folder() / "opener";
    fs::create_directories(opener_);
    SaveEnv("PATH", opener_.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    WriteFile(opener_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + (opener_ / "opened").string() + "\"\n");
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
    Provision::TearDown();
  }
  void SaveEnv(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = {old ? old : "", old != nullptr};
    setenv(name.c_str(), value.c_str(), 1);
  }
  // A site file whose settings come from the instrument at ID 1 (all three start alike).
  Param_file BusFile() {
    Param_file file = SiteFile();
    return file;
  }
  std::vector<int> RegistersOf(int id) {
    std::vector<int> out;
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++)
      out.push_back(session().instrument(id).Read(static_cast<uint16_t>(Write_all_setting_at(i).address)));
    return out;
  }
  // A survey of IDs 1 to 10 of the configurator's line, run to its end.
  void Survey() {
    std::string why;
    ASSERT_EQ(Survey_begin(gvCOM, 1, 10, gvID, &why), 1) << why;
    while (Survey_step()) {
    }
  }
  // Each instrument's registers as the file has them, except its own link three.
  void ExpectProvisioned(int id, const Param_file& file, const std::vector<int>& before, int except = -1) {
    SCOPED_TRACE("ID " + std::to_string(id));
    const std::vector<int> now = RegistersOf(id);
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
      const int address = Write_all_setting_at(i).address;
      if (address == except) continue;
      SCOPED_TRACE(address);
      EXPECT_EQ(now[i], IsLink(address) ? before[i] : file.values[i] & 0xFFFF);
    }
    EXPECT_EQ(now[Write_all_position(kIdRegister)], id);
  }
  void ExpectWriteAllOrder(int id, const Param_file& file) {
    SCOPED_TRACE("ID " + std::to_string(id));
    const std::vector<Write> writes = WritesTo(id);
    ASSERT_EQ(writes.size(), static_cast<size_t>(WRITE_ALL_ENTRIES));
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
      const int address = Write_all_setting_at(i).address;
      EXPECT_EQ(writes[i].address, address) << "write " << i + 1;
      if (!IsLink(address)) {
        EXPECT_EQ(writes[i].value, file.values[i] & 0xFFFF) << "write " << i + 1;
      }
    }
    EXPECT_EQ(writes[Write_all_position(kIdRegister)].value, id) << "its own device ID";
    EXPECT_EQ(writes[Write_all_position(kBaudRegister)].value, 0) << "its own baud rate";
    EXPECT_EQ(writes[Write_all_position(kFrameRegister)].value, 0) << "its own frame";
  }
  std::string SummaryCell(int row, int column) {
    char text[256] = "";
    GetTableCellVal(Provision_panel(), PROVISION_SUMMARY, MakePoint(column, row), text);
    return text;
  }
  int SummaryRows() {
    int rows = 0;
    GetNumTableRows(Provision_panel(), PROVISION_SUMMARY, &rows);
    return rows;
  }
  static int MenuDimmed(int item) {
    int dimmed = -1;
    GetMenuBarAttribute(gvMenu, item, ATTR_DIMMED, &dimmed);
    return dimmed;
  }
  std::vector<std::string> ListLabels() {
    std::vector<std::string> out;
    int count = 0;
    GetNumListItems(Provision_panel(), PROVISION_LIST, &count);
    for (int n = 0; n < count; n++) {
      char label[256] = "";
      GetLabelFromIndex(Provision_panel(), PROVISION_LIST, n, label);
      out.emplace_back(label);
    }
    return out;
  }
  // Opens the window and gives it the file at path.
  void OpenWith(ui::HeadlessDriver& d, const std::string& path) {
    d.pickMenu(gvMenu, MENU_PROVISION);
    ASSERT_GT(Provision_panel(), 0);
    d.onFileSelect([path](const ui::FileRequest&) { return std::vector<std::string>{path}; });
    d.press(Provision_panel(), PROVISION_FILE_BUTTON);
    d.onFileSelect(nullptr);
  }
  // Moves the clock until the run is over (reading, the question, writing), one tick at a time.
  static void RunOut(ui::HeadlessDriver& d) {
    for (int n = 0; n < 50 && Provision_busy(); n++) d.advance(0.06);
  }
  std::string SaveFile(const Param_file& file) {
    const std::string path = FilePath("site.kt9m");
    WriteFile(path, Param_file_text(file));
    return path;
  }

  fs::path opener_;
  std::map<std::string, std::pair<std::string, bool>> saved_;
};

// The acceptance on a line of three: one instrument clamps a setting, one falls silent half way
// through its writes; the others verify, each keeps its own link, each heard the 62 writes in
// write all's order. A second run writes only to those that differ, and the report lists them all.
TEST_F(ProvisionBus, EachInstrumentGetsTheFileWithItsOwnLinkAndASecondRunWritesOnlyWhereItDiffers) {
  session().instrument(7).Clamp(0x000C, 0, 200);
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const Param_file file = BusFile();
    std::map<int, std::vector<int>> before;
    for (int id : {1, 2, 7}) before[id] = RegistersOf(id);

    Provision_run run;
    Provision_begin(&run, file, "site.kt9m", port(), {1, 2, 7});
    Provision_prepare_all(&run);
    for (const Provision_instrument& in : run.instruments) {
      SCOPED_TRACE(in.id);
      EXPECT_EQ(in.state, PROVISION_READY);
      EXPECT_EQ(in.changes, SiteDifferences());
    }
    EXPECT_EQ(run.instruments[2].fw, 6);
    // ID 2 answers 20 more requests, then falls silent: half way through its writes.
    log().Clear();
    session().faults(2).Add({{sim::FaultKind::kUnplugged, 0}, std::nullopt, std::nullopt, -1, 20});
    Provision_run_all(&run);

    EXPECT_EQ(Provision_result_text(run.instruments[0], 0), "done, verified");
    EXPECT_EQ(Provision_result_text(run.instruments[1], 0).rfind("failed: no reply from device 2", 0), 0u)
        << Provision_result_text(run.instruments[1], 0);
    EXPECT_EQ(Provision_result_text(run.instruments[2], 0), "1 not kept") << "the one after the failure still ran";
    ExpectWriteAllOrder(1, file);
    ExpectWriteAllOrder(7, file);
    EXPECT_EQ(ActedWritesTo(2), 20) << "the writes it took before it fell silent";
    ExpectProvisioned(1, file, before[1]);
    ExpectProvisioned(7, file, before[7], 0x000C);
    EXPECT_EQ(session().instrument(7).Read(0x000C), 200);
    EXPECT_EQ(gvID, 1);
    for (int id : {1, 2, 7}) EXPECT_EQ(KeptFiles(FolderOf(id))[0].rfind("as-found_", 0), 0u) << id;
    EXPECT_EQ(KeptFiles(FolderOf(1)).size(), 2u) << "as found and as left";
    EXPECT_EQ(KeptFiles(FolderOf(2)).size(), 1u);
    EXPECT_EQ(KeptFiles(FolderOf(7)).size(), 1u) << "no as-left file with a setting not kept";

    // The report lists every instrument with its result, and the setting ID 7 did not keep.
    Report_people people{"Kaohsiung plant \xE9\xAB\x98\xE9\x9B\x84", "", "Lin"};
    std::string path, reason;
    ASSERT_EQ(Provision_report_write(run, people, &path, &reason), 1) << reason;
    EXPECT_EQ(path.rfind("Commissioning/", 0), 0u) << path;
    EXPECT_NE(path.find("_COM" + std::to_string(port()) + "_provisioning_"), std::string::npos) << path;
    if (kt9m_test::HavePoppler()) {
      const std::string text = kt9m_test::Output("pdftotext -layout " + kt9m_test::Quoted(path) + " - 2>/dev/null");
      for (const char* expected : {"KT9M provisioning report", "Kaohsiung plant", "Lin", "site.kt9m", "done, verified",
                                   "1 not kept", "failed: no reply from device 2", "ID 7: settings not kept",
                                   "0x000C"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
      }
      for (int id : {1, 2, 7}) {
        bool row = false;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
          row |= line.rfind(std::to_string(id) + " ", 0) == 0 && line.find(" 0x61 ") != std::string::npos;
        EXPECT_TRUE(row) << "a row for ID " << id << "\n" << text;
      }
    }

    // Again, with ID 2 answering: ID 1 holds the file already and hears no write.
    session().faults(2).Clear();
    Provision_run again;
    Provision_begin(&again, file, "site.kt9m", port(), {1, 2, 7});
    Provision_prepare_all(&again);
    EXPECT_EQ(again.instruments[0].state, PROVISION_EQUAL);
    EXPECT_EQ(again.instruments[1].state, PROVISION_READY);
    EXPECT_EQ(again.instruments[2].changes, 1) << "the clamped setting";
    log().Clear();
    Provision_run_all(&again);
    EXPECT_TRUE(WritesTo(1).empty());
    ExpectWriteAllOrder(2, file);
    EXPECT_EQ(WritesTo(7).size(), static_cast<size_t>(WRITE_ALL_ENTRIES));
    EXPECT_EQ(Provision_result_text(again.instruments[1], 0), "done, verified");
    ExpectProvisioned(2, file, before[2]);
  });
}

// Without a survey of this line nothing is offered, and the window says what to do; every control
// has its tooltip, in both languages.
TEST_F(ProvisionBus, WithoutASurveyOfThisLineNothingIsOffered) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.pickMenu(gvMenu, MENU_PROVISION);
    const int panel = Provision_panel();
    ASSERT_GT(panel, 0);
    EXPECT_EQ(Text(panel, PROVISION_HEADING), "Survey the line first: Tools > Instruments on this line...");
    EXPECT_TRUE(ListLabels().empty());
    EXPECT_EQ(Attr(panel, PROVISION_GO, ATTR_DIMMED), 1);
    for (int lang : {0, 1}) {
      d.pickMenu(gvMenu, lang == 1 ? MENU_CHINESE : MENU_ENGLISH);
      char title[256] = "";
      GetPanelAttribute(panel, ATTR_TITLE, title);
      EXPECT_EQ(std::string(title), lang == 1 ? "佈建多台儀表" : "Provision instruments");
      for (int control : {PROVISION_FILE_BUTTON, PROVISION_FILE, PROVISION_HEADING, PROVISION_LIST, PROVISION_GO,
                          PROVISION_PROGRESS, PROVISION_SUMMARY, PROVISION_REPORT, PROVISION_CLOSE}) {
        char tip[256] = "";
        GetCtrlAttribute(panel, control, ATTR_TOOLTIP_TEXT, tip);
        EXPECT_GT(std::strlen(tip), 10u) << "control " << control << " in language " << lang;
      }
    }
    d.pickMenu(gvMenu, MENU_ENGLISH);
    // A survey of this line fills the list, every KT9M checked.
    Survey();
    d.pickMenu(gvMenu, MENU_PROVISION);
    const std::vector<std::string> labels = ListLabels();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].rfind("[x] ID 1 ", 0), 0u) << labels[0];
    EXPECT_EQ(labels[2].rfind("[x] ID 7 ", 0), 0u) << labels[2];
    EXPECT_NE(labels[2].find("firmware V06"), std::string::npos) << labels[2];
    EXPECT_EQ(Attr(panel, PROVISION_GO, ATTR_DIMMED), 0);
    // A click unchecks, another checks again.
    d.selectIndex(panel, PROVISION_LIST, 1);
    EXPECT_EQ(ListLabels()[1].rfind("[ ] ID 2 ", 0), 0u) << ListLabels()[1];

    // A survey in progress keeps the line: provisioning waits for it.
    OpenWith(d, SaveFile(BusFile()));
    std::string why;
    ASSERT_EQ(Survey_begin(gvCOM, 1, 3, 0, &why), 1) << why;
    log().Clear();
    d.press(panel, PROVISION_GO);
    EXPECT_EQ(Text(panel, PROVISION_PROGRESS), "A survey of the line is running: provision once it has ended");
    EXPECT_FALSE(Provision_busy());
    EXPECT_EQ(log().Size(), 0u);
    Survey_stop();
  });
}

// One question lists each instrument's count; Escape there writes nothing and gives the main
// panel back. Enter then runs: the summary has a line per instrument.
TEST_F(ProvisionBus, TheConfirmationCountsEachInstrumentAndEscapeThereWritesNothing) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    const Param_file file = BusFile();
    const std::string path = SaveFile(file);
    // ID 2 holds the file already; ID 7 answered the survey but is gone now.
    Survey();
    for (const auto& [address, value] : kSiteSettings)
      session().instrument(2).Poke(static_cast<uint16_t>(address), static_cast<uint16_t>(value));
    session().faults(7).SetUnplugged(true);
    OpenWith(d, path);
    EXPECT_NE(Text(Provision_panel(), PROVISION_FILE).find("site.kt9m"), std::string::npos);

    std::string question;
    bool heldMeanwhile = false;
    d.onPopup([&](const ui::HeadlessDriver::Popup& p) {
      if (!p.question) return;
      question = p.message;
      heldMeanwhile = Attr(gvPanel, kReadAllBtn, ATTR_DIMMED) == 1 && Attr(gvPanel, kMonitorTimer, ATTR_ENABLED) == 0;
    });
    d.answerQuestions(false);
    log().Clear();
    d.press(Provision_panel(), PROVISION_GO);
    RunOut(d);
    ASSERT_FALSE(question.empty());
    EXPECT_TRUE(heldMeanwhile) << "the main panel's operations and the monitor are held";
    const int changes = SiteDifferences();
    for (const std::string& line : {"ID 1 (firmware V05): " + std::to_string(changes) + " settings will change",
                                    std::string("ID 2 (firmware V05): already equal, skipped"),
                                    std::string("ID 7 (firmware -): cannot be read: no reply from device 7")}) {
      EXPECT_NE(question.find(line), std::string::npos) << line << "\n" << question;
    }
    EXPECT_NE(question.find("to 1 instrument(s) on COM"), std::string::npos) << question;
    EXPECT_NE(question.find("Escape: cancel, nothing is written"), std::string::npos);
    EXPECT_TRUE(log().Matching(6).empty()) << "Escape at the question writes nothing";
    EXPECT_EQ(Text(Provision_panel(), PROVISION_PROGRESS), "Cancelled: nothing was written");
    EXPECT_EQ(Attr(gvPanel, kReadAllBtn, ATTR_DIMMED), 0) << "the main panel is given back";
    EXPECT_FALSE(d.waiting());
    EXPECT_EQ(SummaryRows(), 0);

    d.answerQuestions(true);
    d.press(Provision_panel(), PROVISION_GO);
    RunOut(d);
    ASSERT_EQ(SummaryRows(), 3);
    EXPECT_EQ(SummaryCell(1, PROVISION_COLUMN_ID), "1");
    EXPECT_EQ(SummaryCell(1, PROVISION_COLUMN_FIRMWARE), "V05");
    EXPECT_EQ(SummaryCell(1, PROVISION_COLUMN_RESULT), "done, verified");
    EXPECT_EQ(SummaryCell(2, PROVISION_COLUMN_RESULT), "already equal, skipped");
    EXPECT_EQ(SummaryCell(3, PROVISION_COLUMN_RESULT).rfind("failed: cannot be read: no reply from device 7", 0), 0u)
        << SummaryCell(3, PROVISION_COLUMN_RESULT);
    EXPECT_TRUE(WritesTo(2).empty());
    EXPECT_EQ(WritesTo(1).size(), static_cast<size_t>(WRITE_ALL_ENTRIES));
    EXPECT_EQ(Attr(Provision_panel(), PROVISION_REPORT, ATTR_DIMMED), 0);
  });
}

// Escape while writing: the instrument in progress completes, the others are not done; the
// configurator is back on its own instrument with its timers; the report says so, and opens.
TEST_F(ProvisionBus, EscapeStopsAfterTheInstrumentInProgress) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.setState(gvPanel, kMonitorToggle, 1);
    ASSERT_EQ(Attr(gvPanel, kMonitorTimer, ATTR_ENABLED), 1);
    Survey();
    OpenWith(d, SaveFile(BusFile()));
    d.answerQuestions(true);
    log().Clear();
    d.press(Provision_panel(), PROVISION_GO);
    // Three reading ticks, the question, then the first instrument's writes.
    for (int n = 0; n < 10 && WritesTo(1).empty(); n++) d.advance(0.06);
    ASSERT_EQ(WritesTo(1).size(), static_cast<size_t>(WRITE_ALL_ENTRIES));
    EXPECT_EQ(Text(Provision_panel(), PROVISION_PROGRESS).rfind("Instrument 1 of 3 (ID 1): writing 62 of 62", 0), 0u)
        << Text(Provision_panel(), PROVISION_PROGRESS);
    EXPECT_EQ(Attr(gvPanel, kMonitorTimer, ATTR_ENABLED), 0) << "the monitor is held while it runs";
    EXPECT_EQ(MenuDimmed(MENU_COMPARE), 1) << "compare talks to the line";
    EXPECT_EQ(MenuDimmed(64), 1) << "so does a survey";
    d.pressKey(Provision_panel(), KEY_ESC);
    EXPECT_EQ(Text(Provision_panel(), PROVISION_PROGRESS), "Stopping after the instrument in progress...");
    RunOut(d);
    EXPECT_FALSE(Provision_busy());
    EXPECT_TRUE(WritesTo(2).empty());
    EXPECT_TRUE(WritesTo(7).empty());
    ASSERT_EQ(SummaryRows(), 3);
    EXPECT_EQ(SummaryCell(1, PROVISION_COLUMN_RESULT), "done, verified");
    EXPECT_EQ(SummaryCell(2, PROVISION_COLUMN_RESULT), "not done (stopped)");
    EXPECT_EQ(SummaryCell(3, PROVISION_COLUMN_RESULT), "not done (stopped)");
    EXPECT_EQ(gvID, 1);
    EXPECT_EQ(Attr(gvPanel, kMonitorTimer, ATTR_ENABLED), 1) << "the monitor runs again";
    EXPECT_EQ(Attr(gvPanel, kReadAllBtn, ATTR_DIMMED), 0);
    EXPECT_EQ(MenuDimmed(MENU_COMPARE), 0);
    EXPECT_EQ(MenuDimmed(64), 0);

    // The report, with the site and technician asked as the commissioning report asks them.
    d.press(Provision_panel(), PROVISION_REPORT);
    const int ask = Provision_report_panel();
    ASSERT_GT(ask, 0);
    d.typeText(ask, PROVISION_REPORT_SITE, "North tank farm");
    d.typeText(ask, PROVISION_REPORT_TECHNICIAN, "Chen");
    d.press(ask, PROVISION_REPORT_WRITE);
    EXPECT_EQ(Provision_report_panel(), 0);
    const std::string opened = ReadFile(opener_ / "opened");
    ASSERT_FALSE(opened.empty()) << "the viewer was given the report";
    const std::string pdf = opened.substr(0, opened.find('\n'));
    EXPECT_TRUE(fs::exists(pdf)) << pdf;
    EXPECT_NE(pdf.find("/Commissioning/"), std::string::npos) << pdf;
    if (kt9m_test::HavePoppler()) {
      const std::string text = kt9m_test::Output("pdftotext -layout " + kt9m_test::Quoted(pdf) + " - 2>/dev/null");
      for (const char* expected : {"North tank farm", "Chen", "done, verified", "not done (stopped)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
  });
}

}  // namespace
}  // namespace provision_test
