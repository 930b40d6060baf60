// Role key files against the settings file's digests; the link settings file's format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "install_settings.h"
#include "link_settings.h"
#include "user_roles.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a fresh folder, as the programs run in their bin folder.
class InFreshFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/kt9m_settings_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path old_, dir_;
};

constexpr int kDesigner[8] = {11, 22, 33, 44, 55, 66, 77, 88};
constexpr int kAgent[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kUser[8] = {9, 9, 9, 9, 9, 9, 9, 9};

std::string Codes(const int c[8]) {
  std::string s;
  for (int i = 0; i < 8; i++) s += std::to_string(c[i]) + (i == 7 ? "\n" : " ");
  return s;
}

void WriteSetup() {
  std::ofstream f(SETUP_INI_FILE);
  f << "[roles]\n"
    << "designer = " << Setup_role_digest_of("00112233445566778899aabbccddeeff", kDesigner) << "\n"
    << "agent = " << Setup_role_digest_of("0f0e0d0c0b0a09080706050403020100", kAgent) << "\n"
    << "user = " << Setup_role_digest_of("a0a1a2a3", kUser) << "\n"
    << "[instrument]\ninitialize_key = 0x5A5A\nscan_entry = 4660\nscan_exit = 0x12345\n";
}

}  // namespace

using SettingsRoles = InFreshFolder;

TEST_F(SettingsRoles, RoleFollowsTheFilesThatHoldTheirCodes) {
  WriteSetup();
  struct Case {
    const char* what;
    std::string designer, agents, user;  // empty: no file
    int role;
  } cases[] = {
      {"no role key file", "", "", "", 0},
      {"valid agents beside invalid designer", "1 1 1 1 1 1 1 1\n", Codes(kAgent), "", 1},
      {"valid designer and valid agents", Codes(kDesigner), Codes(kAgent), "", 2},
      {"valid user file", "", "", Codes(kUser), 0},
      {"seven matching codes, eighth missing", "11 22 33 44 55 66 77\n", "", "", 0},
      {"seven matching codes, eighth wrong", "11 22 33 44 55 66 77 89\n", "", "", 0},
      {"designer codes in the agents file", "", Codes(kDesigner), "", 0},
      {"numbers after the eighth do not count", Codes(kDesigner) + " 5 6\n", "", "", 2},
      {"codes on several lines, tabs", "11\t22\n33 44\n55 66 77 88", "", "", 2},
      {"text in place of a code", "11 22 33 x 55 66 77 88", Codes(kAgent), "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"designer.lic", "agents.lic", "User.lic"}) fs::remove(f);
    if (!c.designer.empty()) Write("designer.lic", c.designer);
    if (!c.agents.empty()) Write("agents.lic", c.agents);
    if (!c.user.empty()) Write("User.lic", c.user);
    EXPECT_EQ(User_check(), c.role);
  }
}

TEST_F(SettingsRoles, WithoutSettingsNoRoleIsGrantedAndTheReasonIsKept) {
  Write("designer.lic", Codes(kDesigner));
  EXPECT_EQ(User_check(), 0);
  EXPECT_NE(std::string(Setup_ini_error()).find("KT9M_Setup.ini"), std::string::npos);

  Write(SETUP_INI_FILE, "[roles\ndesigner = nonsense\n");
  EXPECT_EQ(User_check(), 0);
  EXPECT_NE(std::string(Setup_ini_error()).find("line 1"), std::string::npos);
}

TEST_F(SettingsRoles, SettingsNeverHoldTheCodesThemselves) {
  WriteSetup();
  std::string ini = Read(SETUP_INI_FILE);
  EXPECT_EQ(ini.find("11 22 33"), std::string::npos);
  // The same codes with another salt give another line, so equal codes are not visible either.
  EXPECT_NE(Setup_role_digest_of("00", kDesigner), Setup_role_digest_of("01", kDesigner));
}

TEST_F(SettingsRoles, InstrumentKeysAreSixteenBitNumbers) {
  WriteSetup();
  ASSERT_EQ(Setup_ini_read(SETUP_INI_FILE), 1);
  int v = -1;
  EXPECT_EQ(Setup_instrument_key("initialize_key", &v), 1);
  EXPECT_EQ(v, 0x5A5A);
  EXPECT_EQ(Setup_instrument_key("scan_entry", &v), 1);
  EXPECT_EQ(v, 4660);
  EXPECT_EQ(Setup_instrument_key("scan_exit", &v), 0) << "0x12345 does not fit 16 bits";
  EXPECT_EQ(Setup_instrument_key("no_such_key", &v), 0);
}

// The shipped file grants each role to the default codes the README documents.
TEST_F(SettingsRoles, ShippedSettingsGrantTheDocumentedDefaultCodes) {
  fs::copy_file(SHIPPED_SETUP_INI, SETUP_INI_FILE);
  struct Case {
    const char* file;
    const char* codes;
    int role;
  } cases[] = {
      {"designer.lic", "6 1 9 2 0 0 3 7", 2},
      {"agents.lic", "2 4 6 8 1 3 5 7", 1},
      {"User.lic", "1 1 1 1 1 1 1 1", 0},
      {"designer.lic", "2 4 6 8 1 3 5 7", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.codes);
    for (const char* f : {"designer.lic", "agents.lic", "User.lic"}) fs::remove(f);
    Write(c.file, c.codes);
    EXPECT_EQ(User_check(), c.role);
  }
  ASSERT_EQ(Setup_ini_read(SETUP_INI_FILE), 1);
  int key = -1;
  EXPECT_EQ(Setup_instrument_key("initialize_key", &key), 1);
  EXPECT_EQ(Read(SETUP_INI_FILE).find("6 1 9 2"), std::string::npos) << "codes never in clear";
}

using SettingsLinkFile = InFreshFolder;

TEST_F(SettingsLinkFile, WriterProducesBothFilesByteForByte) {
  ASSERT_EQ(Write_COMs_files("KT9M", 5, 1, 2, 3, 0x61, 0x12), 1);
  EXPECT_EQ(Read("KT9M_COMs.dat"), "5\t19200\t1\t8\t1\t3\n61\t12\n");
  EXPECT_EQ(Read("KT9M_COMs_backup.txt"),
            "COMx\tBaud\tParity bit\tData bit\tStop bit\tID\n"
            "5\t19200\t1\t8\t1\t3\tProduct COM\n"
            "0x61\t0x12\tHW\tFW\n");
  ASSERT_EQ(Write_COMs_files("KT9M", 3, 0, 1, 1, 0x61, 0x05), 1);
  EXPECT_EQ(Read("KT9M_COMs.dat"), "3\t9600\t0\t8\t2\t1\n61\t05\n");
}

TEST_F(SettingsLinkFile, ReaderTakesAnyWhiteSpaceAndAnOptionalSecondLine) {
  COMs_info info{};
  EXPECT_EQ(Read_COMs_file("KT9M_COMs.dat", &info), -1);

  Write("KT9M_COMs.dat", "3 \t 9600\t0  8\t1\t7\r\n61\t1A\r\n");
  ASSERT_EQ(Read_COMs_file("KT9M_COMs.dat", &info), 1);
  EXPECT_EQ(info.com, 3);
  EXPECT_EQ(info.baud, 9600);
  EXPECT_EQ(info.stop_bits, 1);
  EXPECT_EQ(info.id, 7);
  EXPECT_EQ(info.hw, 0x61);
  EXPECT_EQ(info.fw, 0x1A);

  Write("KT9M_COMs.dat", "4\t19200\t0\t8\t2\t1\n");
  ASSERT_EQ(Read_COMs_file("KT9M_COMs.dat", &info), 1);
  EXPECT_EQ(info.hw, 0);
  EXPECT_EQ(info.fw, 0);
  EXPECT_EQ(info.has_hw, 0);

  for (const char* bad : {"3\t9600\t0\t8\t1\n", "3\t9600\tnone\t8\t1\t1\n61\t05\n", ""}) {
    SCOPED_TRACE(bad);
    Write("KT9M_COMs.dat", bad);
    EXPECT_EQ(Read_COMs_file("KT9M_COMs.dat", &info), -2);
  }
}

TEST(SettingsTables, BaudAndFrameIndicesRoundTrip) {
  const long bauds[] = {9600, 19200, 38400, 57600, 115200};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(Baud_of_index(i), bauds[i]);
    EXPECT_EQ(Index_of_baud(bauds[i]), i);
  }
  EXPECT_EQ(Baud_of_index(5), 0);
  EXPECT_EQ(Index_of_baud(4800), -1);
  const Frame_format frames[] = {{0, 8, 1}, {0, 8, 2}, {1, 8, 1}, {2, 8, 1}};
  for (int i = 0; i < 4; i++) {
    Frame_format f{};
    ASSERT_EQ(Frame_of_index(i, &f), 1);
    EXPECT_EQ(f.parity, frames[i].parity);
    EXPECT_EQ(f.stop_bits, frames[i].stop_bits);
    EXPECT_EQ(Index_of_frame(frames[i].parity, 8, frames[i].stop_bits), i);
  }
  EXPECT_EQ(Index_of_frame(1, 8, 2), -1);
  EXPECT_EQ(Index_of_frame(0, 7, 1), -1);
}
