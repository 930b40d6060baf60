// A lost link looks lost, says why, and comes back by itself when its device returns.
#include <filesystem>
#include <memory>
#include <string>

#include "param_fixture.h"
#include "simulator.h"

namespace param_test {
namespace {

// Main panel: the monitor status text, the PV displays and the alarm LEDs.
constexpr int kMonitorStatus = 22;
constexpr int kPvDisplays[] = {13, 10, 9, 8, 7};
constexpr int kLeds[] = {30, 29, 39, 37, 35, 33, 31, 40, 38, 36, 34, 32};
constexpr double kMonitorInterval = 1.0;

bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

class LostLink : public ParamPages {
 protected:
  std::string MonitorStatus() { return Text(gvPanel, kMonitorStatus); }

  // Every PV display and LED dimmed (true) or none of them (false).
  void ExpectLostLook(bool lost) {
    for (int pv : kPvDisplays) EXPECT_EQ(Attr(gvPanel, pv, ATTR_DIMMED), lost ? 1 : 0) << "PV display " << pv;
    for (int led : kLeds) EXPECT_EQ(Attr(gvPanel, led, ATTR_DIMMED), lost ? 1 : 0) << "LED " << led;
  }

  static void MonitorTick(ui::HeadlessDriver& d) { d.advance(kMonitorInterval); }
};

TEST_F(LostLink, ThreeFailedTicksDimTheReadingsAndAGoodTickRestoresThem) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.press(gvPanel, kMonitorToggle);
    MonitorTick(d);
    ASSERT_EQ(MonitorStatus(), "Reading");
    ExpectLostLook(false);
    faults().SetUnplugged(true);
    MonitorTick(d);
    MonitorTick(d);
    EXPECT_EQ(MonitorStatus(), "Reading") << "two lost replies are no news yet";
    ExpectLostLook(false);
    MonitorTick(d);
    const std::string status = MonitorStatus();
    EXPECT_TRUE(StartsWith(status, "Read Error: no reply from device 1 on COM200 (")) << status;
    EXPECT_NE(status.find(" (last good reading "), std::string::npos) << status;
    EXPECT_EQ(Attr(gvPanel, kMonitorStatus, ATTR_TEXT_COLOR), UI_RED);
    ExpectLostLook(true);
    faults().SetUnplugged(false);
    MonitorTick(d);
    EXPECT_EQ(MonitorStatus(), "Reading");
    ExpectLostLook(false);
  });
}

TEST_F(LostLink, LastGoodReadingInTraditionalChinese) {
  WriteFile("Lang_type.txt", "1");
  Start([&](ui::HeadlessDriver& d) {
    Tick(d);
    ASSERT_EQ(Status(), "讀取全部正確");
    d.press(gvPanel, kMonitorToggle);
    MonitorTick(d);
    faults().SetUnplugged(true);
    for (int i = 0; i < 3; i++) MonitorTick(d);
    const std::string status = MonitorStatus();
    EXPECT_TRUE(StartsWith(status, "讀取錯誤：裝置 1 無回應（COM200 (")) << status;
    EXPECT_NE(status.find("（最後正確讀取 "), std::string::npos) << status;
  });
}

// The port is a symbolic link in Com_Map.txt; its device goes away and the link is re-pointed to
// another pseudo-terminal with an instrument behind it, as a replugged adapter reappears.
class ReplugLink : public LostLink {
 protected:
  void SetUp() override {
    LostLink::SetUp();
    link_ = fs::current_path() / "ttyKT9M";
    first_ = std::make_unique<sim::Simulator>(kt9m_test::DefaultConfig());
    fs::create_symlink(first_->SlavePath(), link_);
    WriteFile("Com_Map.txt", "COM" + std::to_string(port()) + " " + link_.string() + "\n");
  }
  void TearDown() override {
    CloseCom(port());
    first_.reset();
    second_.reset();
    LostLink::TearDown();
  }
  void Unplug() { first_.reset(); }
  void Replug() {
    second_ = std::make_unique<sim::Simulator>(kt9m_test::DefaultConfig());
    fs::remove(link_);
    fs::create_symlink(second_->SlavePath(), link_);
  }

  fs::path link_;
  std::unique_ptr<sim::Simulator> first_;
  std::unique_ptr<sim::Simulator> second_;
};

TEST_F(ReplugLink, TheMonitorRecoversByItselfOnTheReplacedDevice) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.press(gvPanel, kMonitorToggle);
    MonitorTick(d);
    ASSERT_EQ(MonitorStatus(), "Reading");
    Unplug();
    Replug();
    int ticks = 0;
    for (; ticks < 5 && second_->log().Size() < 3; ticks++) MonitorTick(d);
    EXPECT_LE(ticks, 2) << "the first tick finds the port gone, the next one reopens it";
    EXPECT_EQ(MonitorStatus(), "Reading");
    ExpectLostLook(false);
  });
  EXPECT_GE(second_->log().Matching(3, 0x0001).size(), 1u) << "PVs read from the new device";
}

// The instrument comes back on another pseudo-terminal and Com_Map.txt names the new one for the
// same number, as a restarted simulator (or an adapter in another socket) does.
TEST_F(ReplugLink, TheMonitorFollowsTheMapToTheDevicesNewPath) {
  const std::string line = "COM" + std::to_string(port()) + " ";
  WriteFile("Com_Map.txt", line + first_->SlavePath() + "\n");
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.press(gvPanel, kMonitorToggle);
    MonitorTick(d);
    ASSERT_EQ(MonitorStatus(), "Reading");
    Unplug();
    second_ = std::make_unique<sim::Simulator>(kt9m_test::DefaultConfig());
    WriteFile("Com_Map.txt", line + second_->SlavePath() + "\n");
    int ticks = 0;
    for (; ticks < 5 && second_->log().Size() < 3; ticks++) MonitorTick(d);
    EXPECT_LE(ticks, 2) << "the first tick finds the port gone, the next one opens the new path";
    EXPECT_EQ(MonitorStatus(), "Reading");
    ExpectLostLook(false);
  });
  EXPECT_GE(second_->log().Matching(3, 0x0001).size(), 1u) << "PVs read from the new device";
}

TEST_F(ReplugLink, APortGoneIsSaidSoForReadsAndWrites) {
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Unplug();
    // The write first: a failed read all leaves LOCK dimmed as unread.
    d.typeNumber(gvPage1, 14, 2);  // LOCK
    Tick(d);
    EXPECT_TRUE(StartsWith(Status(), "Write Error: LOCK = 2: port gone: COM200 (" + link_.string() + ")")) << Status();
    EXPECT_NE(Status().find("reconnect the adapter"), std::string::npos) << Status();
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    EXPECT_TRUE(StartsWith(Status(), "Read all Error: port gone: COM200 (" + link_.string() + ")")) << Status();
    EXPECT_NE(Status().find("reconnect the adapter"), std::string::npos) << Status();
  });
}

}  // namespace
}  // namespace param_test
