// Faults found by review, each with the case that showed it.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

// Makes every ftruncate of the calling thread fail with EPERM, as a share refusing truncation
// answers; other threads are not affected. False where no filter can be set.
bool RefuseTruncationOnThisThread() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ftruncate, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A log file that cannot be cut to length kept the previous, longer transaction's tail. The cut
// is refused on the thread that runs the transaction, as a share refusing truncation behaves (a
// link to a sealed memory file no longer serves: the log is never written through a link).
TEST_F(ReviewFaults, TheTransactionLogHoldsTheLastTransactionEvenWhenItCannotBeCut) {
  ASSERT_EQ(OpenComConfig(port(), "", 9600, 0, 8, 1, 0, 0), 0);
  SetComTime(port(), 0.5);
  std::ofstream("Mobus_Error.txt") << std::string(4000, '#');
  bool filtered = false;
  int result = 0;
  std::thread([&] {
    filtered = RefuseTruncationOnThisThread();
    int32_t values[1] = {0};
    if (filtered) result = Mobus_RW_datas_COM(port(), 1, 3, 0x1F00, 1, 0.1f, values);
  }).join();
  ASSERT_TRUE(filtered) << "no system-call filter on this system";
  EXPECT_EQ(result, 1);
  const std::string log = ReadFile("Mobus_Error.txt");
  EXPECT_EQ(log.find('#'), std::string::npos) << "no tail of the earlier content";
  EXPECT_EQ(log.rfind("No error\xA1\x41Modbus RW OK!\n"), log.size() - std::string("No error\xA1\x41Modbus RW OK!\n").size());
  EXPECT_EQ(log.substr(0, 18), "Modbus Tx: (HEX)\n0");
  CloseCom(port());
}

}  // namespace
}  // namespace param_test
