// The calibration page's timers and writes after the instrument's line went away and came back:
// each reopens the port as the monitor does, and the first one after the return reaches the device.
#include <functional>
#include <memory>

#include "cali_fixture.h"
#include "simulator.h"

namespace cali_test {
namespace {

// The port is a symbolic link in Com_Map.txt. A replug closes the instrument's pseudo-terminal
// (the open port hangs up) and points the link at a new one with an instrument behind it, as an
// adapter pulled out and plugged in again reappears.
class CaliReplug : public CaliTest {
 protected:
  void SetUp() override {
    CaliTest::SetUp();
    d().answerQuestions(true);
    link_ = root_ / "bin" / "ttyKT9M";
    device_ = std::make_unique<sim::Simulator>(kt9m_test::DefaultConfig());
    fs::create_symlink(device_->SlavePath(), link_);
    std::ofstream(root_ / "bin" / "Com_Map.txt") << "COM" << port() << " " << link_.string() << "\n";
    ASSERT_NO_FATAL_FAILURE(OpenPort(512, 0.5));
  }
  void TearDown() override {
    CloseCom(port());
    device_.reset();
    CaliTest::TearDown();
  }
  void Replug() {
    device_.reset();
    device_ = std::make_unique<sim::Simulator>(kt9m_test::DefaultConfig());
    fs::remove(link_);
    fs::create_symlink(device_->SlavePath(), link_);
  }
  // Requests of one function code at one address that the device now behind the link heard.
  size_t Heard(uint8_t function, uint16_t address) { return device_->log().Matching(function, address).size(); }

  fs::path link_;
  std::unique_ptr<sim::Simulator> device_;
};

TEST_F(CaliReplug, TheFirstActionAfterTheDeviceReturnsReachesIt) {
  struct Case {
    const char* what;
    std::function<void()> start;  // brings the action to where it talks to the instrument
    std::function<void()> act;
    std::function<bool()> succeeded;
    uint8_t function;
    uint16_t address;
    std::function<void()> stop;
  };
  const auto manual = [&] { d().setState(gvCali, kTrSwitch, 0); };
  const auto automatic = [&] {
    d().setState(gvCali, kTrSwitch, 1);
    d().typeNumber(gvCali, kAmbient, 24.0);
  };
  const Case cases[] = {
      {"ADC reading", [&] { d().setState(gvCali, kAdcToggle, 1); }, [&] { Poll(); },
       [&] { return Text(kStatus) == "Reading"; }, 3, kAdc0, [&] { d().setState(gvCali, kAdcToggle, 0); }},
      {"Tr reading",
       [&] {
         manual();
         d().setState(gvCali, kTrToggle, 1);
       },
       [&] { Poll(); }, [&] { return Text(kTrStatus) == "OK"; }, 3, kTrRawReg, [&] { d().setState(gvCali, kTrToggle, 0); }},
      {"automatic Tr adjustment",
       [&] {
         automatic();
         d().setState(gvCali, kAutoToggle, 1);
       },
       [&] { Poll(); }, [&] { return Text(kTrStatus) == "OK"; }, 3, kTrTempReg, [&] { d().setState(gvCali, kAutoToggle, 0); }},
      {"typed Tr offset", manual, [&] { d().typeNumber(gvCali, kOffsetInput, 1.5); }, [&] { return Text(kStatus) == "OK"; }, 6,
       kTrOffsetReg, [] {}},
      {"calibration point",
       [&] {
         device_->instrument().Poke(kType1 + 1, 4);
         d().setState(gvCali, kAdcToggle, 1);  // the buttons answer only while reading
         Poll();
         d().typeNumber(gvCali, kValueT4Low, 4.0);
       },
       [&] {
         d().press(gvCali, kButtonL1 + 2);
         Short();
       },
       [&] { return Text(kMessage1 + 1) == "L OK"; }, 6, 0x1815, [&] { d().setState(gvCali, kAdcToggle, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    c.act();
    ASSERT_TRUE(c.succeeded()) << "works before the device goes";
    Replug();
    c.act();
    EXPECT_TRUE(c.succeeded()) << "the first action after the return";
    EXPECT_GE(Heard(c.function, c.address), 1u) << "the returned device was asked";
    c.stop();
  }
}

// While the device stays away each action fails with its reason, and reading resumes by itself
// once it is back, without the user switching anything.
TEST_F(CaliReplug, ReadingResumesByItselfWhenTheDeviceComesBackLater) {
  d().setState(gvCali, kAdcToggle, 1);
  Poll();
  ASSERT_EQ(Text(kStatus), "Reading");
  device_.reset();
  fs::remove(link_);
  Poll();
  Poll();
  EXPECT_NE(Text(kStatus), "Reading") << "no device, no reading";
  Replug();
  Poll();
  EXPECT_EQ(Text(kStatus), "Reading");
  EXPECT_GE(Heard(3, kAdc0), 1u);
}

}  // namespace
}  // namespace cali_test
