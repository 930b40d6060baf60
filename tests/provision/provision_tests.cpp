// Provisioning: one parameter file to several instruments on one line, each keeping its own
// device ID, baud rate and frame, verified, with its as-found and as-left files.
#include <algorithm>
#include <map>

#include "commissioning.h"
#include "param_diff.h"
#include "param_file.h"
#include "param_files_fixture.h"
#include "provision.h"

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

}  // namespace
}  // namespace provision_test
