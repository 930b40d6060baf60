// Faults found by review, each with the case that showed it.
#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "install_settings.h"
#include "modbus.h"
#include "param_fixture.h"

namespace param_test {
namespace {

constexpr int kPvOffset1 = 27;  // "PVOF 1" on page 0, register 0x0006

class ReviewFaults : public ParamPages {};

// A decimal point the controls cannot show (above 15) once left them at the old precision, and
// a later write scaled by it: 123 went out as 1230 with "Write OK".
TEST_F(ReviewFaults, ADecimalPointOutsideZeroToThreeGivesNoScaling) {
  instrument().Poke(0x002C, 1);  // channel 1 at one digit first
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    ASSERT_EQ(Attr(gvPage1, kPvOffset1, ATTR_PRECISION), 1);
    for (int dp : {20, 4}) {
      SCOPED_TRACE(dp);
      instrument().Poke(0x002C, static_cast<uint16_t>(dp));
      instrument().Poke(0x0006, 123);
      d.press(gvPanel, kReadAllBtn);
      Tick(d);
      ASSERT_EQ(Status(), "Read all OK");
      EXPECT_EQ(Attr(gvPage1, kPvOffset1, ATTR_PRECISION), 0);
      EXPECT_DOUBLE_EQ(RealVal(gvPage1, kPvOffset1), 123.0);
      log().Clear();
      d.typeNumber(gvPage1, kPvOffset1, 124);
      Tick(d);
      EXPECT_EQ(Status().rfind("Write OK: PVOF 1 = 124", 0), 0u) << Status();
      EXPECT_EQ(Writes(), (std::vector<Write>{{0x0006, 124}}));
    }
  });
}

// "023205" in the settings was read as octal 023205 = 9861.
TEST(ReviewFaultsSettings, KeysAreDecimalUnlessTheyStartWith0x) {
  const fs::path folder = fs::temp_directory_path() / ("kt9m_ini_" + std::to_string(getpid()));
  fs::create_directories(folder);
  struct Case {
    const char* text;
    int ok;
    int value;
  } cases[] = {{"023205", 1, 23205}, {"0x5A5A", 1, 0x5A5A}, {"0X00ff", 1, 255}, {"12", 1, 12},
               {"0", 1, 0},          {"08", 1, 8},          {"0x", 0, 0},       {"65536", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path ini = folder / "KT9M_Setup.ini";
    WriteFile(ini, std::string("[roles]\n[instrument]\ninitialize_key = ") + c.text + "\n");
    ASSERT_TRUE(Setup_ini_read(ini.c_str()));
    int value = -1;
    EXPECT_EQ(Setup_instrument_key("initialize_key", &value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
  fs::remove_all(folder);
}

// A log file that cannot be cut to length kept the previous, longer transaction's tail. The file
// is a link to a memory file sealed against shrinking, as a share refusing truncation behaves.
TEST_F(ReviewFaults, TheTransactionLogHoldsTheLastTransactionEvenWhenItCannotBeCut) {
  ASSERT_EQ(OpenComConfig(port(), "", 9600, 0, 8, 1, 0, 0), 0);
  SetComTime(port(), 0.5);
  const int memory = memfd_create("mobus", MFD_ALLOW_SEALING);
  ASSERT_GE(memory, 0);
  const std::string longer(4000, '#');
  ASSERT_EQ(write(memory, longer.data(), longer.size()), static_cast<ssize_t>(longer.size()));
  ASSERT_EQ(fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK), 0);
  fs::remove("Mobus_Error.txt");
  fs::create_symlink("/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(memory), "Mobus_Error.txt");
  int32_t values[1] = {0};
  EXPECT_EQ(Mobus_RW_datas_COM(port(), 1, 3, 0x1F00, 1, 0.1f, values), 1);
  const std::string log = ReadFile("Mobus_Error.txt");
  EXPECT_EQ(log.find('#'), std::string::npos) << "no tail of the earlier content";
  EXPECT_EQ(log.rfind("No error\xA1\x41Modbus RW OK!\n"), log.size() - std::string("No error\xA1\x41Modbus RW OK!\n").size());
  EXPECT_EQ(log.substr(0, 18), "Modbus Tx: (HEX)\n0");
  close(memory);
  CloseCom(port());
}

}  // namespace
}  // namespace param_test
