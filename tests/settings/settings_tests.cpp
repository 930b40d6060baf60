// Role key files against the settings file's digests; the link settings file's format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cctype>
#include <string>

#include "install_settings.h"
#include "link_settings.h"
#include "user_roles.h"

namespace fs = std::filesystem;

namespace {

// Each test runs in a fresh folder, as the programs run in their bin folder.
class InFreshFolder : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX with a unique name; changing into that folder makes the bare file
  // names the tests use resolve inside it.
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/kt9m_settings_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
  }
  // The working folder is restored before the temporary folder is removed, so the folder being
  // deleted is no longer the current one.
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::string& text) {
    // Binary mode writes "\r\n" line ends and NUL bytes unchanged, and some cases depend on them.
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

// These are the three role code sets, eight integers each, that WriteSetup hashes into
// KT9M_Setup.ini.
constexpr int kDesigner[8] = {11, 22, 33, 44, 55, 66, 77, 88};
constexpr int kAgent[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kUser[8] = {9, 9, 9, 9, 9, 9, 9, 9};

// Joins the eight codes with spaces and ends with a newline, for example kAgent gives "1 2 3 4 5 6
// 7 8\n".
std::string Codes(const int c[8]) {
  std::string s;
  for (int i = 0; i < 8; i++) s += std::to_string(c[i]) + (i == 7 ? "\n" : " ");
  return s;
}

// Few iterations keep the tests quick; the count is part of each line.
constexpr long kTestIterations = 1000;

// Each role line is derived from its own salt and codes. In the instrument section, initialize_key
// is hex and scan_entry is decimal, while scan_exit 0x12345 is wider than 16 bits and is refused
// in InstrumentKeysAreSixteenBitNumbers.
void WriteSetup() {
  std::ofstream f(SETUP_INI_FILE);
  f << "[roles]\n"
    << "designer = " << Setup_role_key_of("00112233445566778899aabbccddeeff", kTestIterations, kDesigner) << "\n"
    << "agent = " << Setup_role_key_of("0f0e0d0c0b0a09080706050403020100", kTestIterations, kAgent) << "\n"
    << "user = " << Setup_role_key_of("a0a1a2a3", kTestIterations, kUser) << "\n"
    << "[instrument]\ninitialize_key = 0x5A5A\nscan_entry = 4660\nscan_exit = 0x12345\n";
}

}  // namespace

using SettingsRoles = InFreshFolder;

// Roles are 0 for user, 1 for agent and 2 for designer. A designer file that fails to match falls
// back to the agent role when agents.lic matches, and to the user role otherwise; the user file
// never raises the role above 0.
TEST_F(SettingsRoles, RoleFollowsTheFilesThatHoldTheirCodes) {
  WriteSetup();
  struct Case {
    const char* what;
    std::string designer, agents, user;  // empty: no file
    int role;
    const char* mismatch;  // the one line the program shows, "" for none
  } cases[] = {
      {"no role key file", "", "", "", 0, ""},
      {"valid agents beside invalid designer", "1 1 1 1 1 1 1 1\n", Codes(kAgent), "", 1,
       "designer.lic: its codes do not match this installation's designer codes, so the program works with the agent "
       "role"},
      {"valid designer and valid agents", Codes(kDesigner), Codes(kAgent), "", 2, ""},
      {"valid user file", "", "", Codes(kUser), 0, ""},
      {"an invalid user file gives the same role as none", "", "", "1 2 3\n", 0, ""},
      {"seven matching codes, eighth missing", "11 22 33 44 55 66 77\n", "", "", 0,
       "designer.lic: its codes do not match this installation's designer codes, so the program works with the user "
       "role"},
      {"seven matching codes, eighth wrong", "11 22 33 44 55 66 77 89\n", "", "", 0,
       "designer.lic: its codes do not match this installation's designer codes, so the program works with the user "
       "role"},
      {"designer codes in the agents file", "", Codes(kDesigner), "", 0,
       "agents.lic: its codes do not match this installation's agent codes, so the program works with the user role"},
      {"numbers after the eighth do not count", Codes(kDesigner) + " 5 6\n", "", "", 2, ""},
      {"codes on several lines, tabs", "11\t22\n33 44\n55 66 77 88", "", "", 2, ""},
      {"text in place of a code", "11 22 33 x 55 66 77 88", Codes(kAgent), "", 1,
       "designer.lic: its codes do not match this installation's designer codes, so the program works with the agent "
       "role"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts with all three role files removed, so none is left over from the case
    // before.
    for (const char* f : {"designer.lic", "agents.lic", "User.lic"}) fs::remove(f);
    if (!c.designer.empty()) Write("designer.lic", c.designer);
    if (!c.agents.empty()) Write("agents.lic", c.agents);
    if (!c.user.empty()) Write("User.lic", c.user);
    EXPECT_EQ(User_check(), c.role);
    EXPECT_STREQ(User_check_mismatch(0), c.mismatch);
    // Only cases with a mismatch check the second message (argument 1). It must begin with
    // agents.lic when no designer file was written, and its closing phrase differs between role 1
    // and the user role.
    if (*c.mismatch) {
      const std::string zh = User_check_mismatch(1);
      EXPECT_EQ(zh.rfind(c.designer.empty() || c.role == 2 ? "agents.lic：" : "designer.lic：", 0), 0u) << zh;
      EXPECT_NE(zh.find(c.role == 1 ? "以代理商權限執行" : "以使用者權限執行"), std::string::npos) << zh;
    }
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
  // The plain designer codes must not appear anywhere in the written settings file.
  EXPECT_EQ(ini.find("11 22 33"), std::string::npos);
  // The same codes with another salt give another line, so equal codes are not visible either.
  EXPECT_NE(Setup_role_key_of("00", kTestIterations, kDesigner), Setup_role_key_of("01", kTestIterations, kDesigner));
}

// Both forms of a stored line, and lines that must never match whatever the codes.
TEST_F(SettingsRoles, NewAndOldLinesMatchOnlyTheirCodes) {
  const std::string salt = "00112233445566778899aabbccddeeff";
  const std::string slow = Setup_role_key_of(salt, 1000, kDesigner);
  // The slow form is "pbkdf2-sha256:<iterations>:<salt>:<key>", and the size check fixes the key
  // at 64 hex characters. Here that is 19 + 32 + 1 + 64 = 116 characters.
  ASSERT_EQ(slow.rfind("pbkdf2-sha256:1000:" + salt + ":", 0), 0u) << slow;
  EXPECT_EQ(slow.size(), std::string("pbkdf2-sha256:1000:").size() + salt.size() + 1 + 64);
  const std::string old = Setup_role_digest_of(salt, kDesigner);
  std::string upper = slow;
  // Upper-cases the whole line, including salt and key hex, and the next line restores the
  // 13-character tag, which must stay lower-case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper.replace(0, 13, "pbkdf2-sha256");  // the tag itself stays as written

  // substr(18) starts at the colon after "pbkdf2-sha256:1000", so only the count is swapped, and
  // substr(13) keeps everything after the tag. substr(21) drops the first two salt digits in
  // favour of "zz", and the "empty salt" line is the prefix followed directly by ":<key>".
  struct Case {
    const char* what;
    std::string line;
    const int* codes;
    int match;
  } cases[] = {
      {"new line, its codes", slow, kDesigner, 1},
      {"new line, other codes", slow, kAgent, 0},
      {"new line in upper-case hex", upper, kDesigner, 1},
      {"old line, its codes", old, kDesigner, 1},
      {"old line, other codes", old, kAgent, 0},
      {"another iteration count", "pbkdf2-sha256:1001" + slow.substr(18), kDesigner, 0},
      {"iteration count 0", "pbkdf2-sha256:0" + slow.substr(18), kDesigner, 0},
      {"iteration count past the limit", "pbkdf2-sha256:99999999" + slow.substr(18), kDesigner, 0},
      {"iteration count not a number", "pbkdf2-sha256:1e3" + slow.substr(18), kDesigner, 0},
      {"another tag", "pbkdf2-sha1" + slow.substr(13), kDesigner, 0},
      {"salt not hex", "pbkdf2-sha256:1000:zz" + slow.substr(21), kDesigner, 0},
      {"key cut short", slow.substr(0, slow.size() - 2), kDesigner, 0},
      {"empty salt", "pbkdf2-sha256:1000:" + slow.substr(slow.rfind(':')), kDesigner, 0},
      {"extra field", slow + ":00", kDesigner, 0},
      {"empty", "", kDesigner, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Setup_role_codes_match(c.line.c_str(), c.codes), c.match);
  }
  // A null line matches no codes at all.
  EXPECT_EQ(Setup_role_codes_match(nullptr, kDesigner), 0);
}

// The old form is remembered per role so the program can ask for the line to be renewed; the new
// form is not.
TEST_F(SettingsRoles, RolesCheckedAgainstOldLinesAreRemembered) {
  // The designer line uses the new slow form and the agent line the old digest form, each with its
  // own salt.
  std::ofstream(SETUP_INI_FILE) << "[roles]\n"
                                << "designer = " << Setup_role_key_of("0011", kTestIterations, kDesigner) << "\n"
                                << "agent = " << Setup_role_digest_of("2233", kAgent) << "\n";
  // Wrong designer codes give role 0, and since the designer line is in the new form, its bit
  // stays clear and no notice is set.
  Write("designer.lic", "1 1 1 1 1 1 1 1\n");
  EXPECT_EQ(User_check(), 0);
  EXPECT_EQ(Setup_legacy_roles() & (1 << ROLE_DESIGNER), 0);
  EXPECT_STREQ(User_check_notice(), "");
  // Matching the agent codes against the old-form line grants role 1, sets the agent bit and
  // produces a notice naming that line.
  Write("agents.lic", Codes(kAgent));
  EXPECT_EQ(User_check(), 1);
  EXPECT_NE(Setup_legacy_roles() & (1 << ROLE_AGENT), 0);
  EXPECT_NE(std::string(User_check_notice()).find("The [roles] line of agent in KT9M_Setup.ini"), std::string::npos);
}

// The parser reads a line in pieces of its buffer: the tail of a long comment would be read as
// a line of its own. A file with such a line is broken as a whole, whatever its lines say.
TEST_F(SettingsRoles, ALineLongerThanTheParserTakesRefusesTheFile) {
  // The first case puts 2 + 197 = 199 characters of comment before the granting text, one more
  // than the parser takes, so the file is refused rather than the tail being read as a designer
  // line. The third case, at 2 + 196 = 198 characters, is the longest line accepted and so grants
  // role 2.
  const std::string granting = "designer = " + Setup_role_key_of("0011", kTestIterations, kDesigner);
  Write("designer.lic", Codes(kDesigner));
  struct Case {
    const char* what;
    std::string text;
    int role;
    const char* reason;
  } cases[] = {
      {"a working line hidden after 199 bytes of comment",
       "[roles]\n; " + std::string(197, 'x') + granting + "\n", 0, "KT9M_Setup.ini: line 2 is longer than 198 characters"},
      {"a long line without line end", "[roles]\n" + std::string(300, ';'), 0,
       "KT9M_Setup.ini: line 2 is longer than 198 characters"},
      {"the longest line the parser takes", "[roles]\n; " + std::string(196, 'x') + "\n" + granting + "\n", 2, ""},
      {"a NUL byte", "[roles]\n" + granting + "\n" + std::string(1, '\0') + "\n", 0, "KT9M_Setup.ini: holds a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(SETUP_INI_FILE, c.text);
    EXPECT_EQ(User_check(), c.role);
    EXPECT_EQ(std::string(Setup_ini_error()).rfind(c.reason, 0), 0u) << Setup_ini_error();
  }
}

// A code beyond the integer range is no code: it must not wrap to the code it equals in 32 bits.
TEST_F(SettingsRoles, CodesBeyondTheIntegerRangeGrantNothing) {
  // 4294967496 is 2^32 + 200, so a 32-bit wrap would turn it into 200, the first code of the key.
  // Role 0 for it shows the value is refused instead.
  const int codes[8] = {200, 1, 1, 1, 1, 1, 1, 1};
  std::ofstream(SETUP_INI_FILE) << "[roles]\ndesigner = " << Setup_role_key_of("0011", kTestIterations, codes) << "\n";
  Write("designer.lic", "200 1 1 1 1 1 1 1\n");
  EXPECT_EQ(User_check(), 2);
  Write("designer.lic", "4294967496 1 1 1 1 1 1 1\n");
  EXPECT_EQ(User_check(), 0);
}

TEST_F(SettingsRoles, InstrumentKeysAreSixteenBitNumbers) {
  WriteSetup();
  // Setup_ini_read returns 1 on success, and the instrument keys are read only after it.
  ASSERT_EQ(Setup_ini_read(SETUP_INI_FILE), 1);
  int v = -1;
  EXPECT_EQ(Setup_instrument_key("initialize_key", &v), 1);
  EXPECT_EQ(v, 0x5A5A);
  EXPECT_EQ(Setup_instrument_key("scan_entry", &v), 1);
  EXPECT_EQ(v, 4660);
  // 0x12345 is 74565, above 65535, so the key is refused even though the number is valid. A
  // missing key also returns 0.
  EXPECT_EQ(Setup_instrument_key("scan_exit", &v), 0) << "0x12345 does not fit 16 bits";
  EXPECT_EQ(Setup_instrument_key("no_such_key", &v), 0);
}

// The shipped file grants each role to the default codes the README documents.
TEST_F(SettingsRoles, ShippedSettingsGrantTheDocumentedDefaultCodes) {
  // The agent codes written into designer.lic grant nothing, so each code set only counts in its
  // own role's file.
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

// The tool prints a line of the slow form, with the default iteration count, that grants the role
// to exactly its eight codes; a new salt each run.
TEST_F(SettingsRoles, RoleKeyToolPrintsASlowLineThatGrantsTheRole) {
  // Runs the tool through the shell and collects everything it prints. An empty string means popen
  // failed.
  const auto run = [](const std::string& args) {
    std::string out;
    FILE* p = popen((std::string(ROLE_KEY_PROGRAM) + " " + args).c_str(), "r");
    if (p == nullptr) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
    return out;
  };
  // Two runs of the same arguments must differ because of the fresh salt. The line grants role 2
  // to exactly these codes, and changing the last code from 20 to 21 grants nothing.
  const std::string line = run("designer 12 5 77 3 9 41 8 20");
  const std::string prefix = "designer = pbkdf2-sha256:" + std::to_string(ROLE_KEY_ITERATIONS) + ":";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  EXPECT_NE(run("designer 12 5 77 3 9 41 8 20"), line) << "every run takes a new salt";
  Write(SETUP_INI_FILE, "[roles]\n" + line);
  Write("designer.lic", "12 5 77 3 9 41 8 20\n");
  EXPECT_EQ(User_check(), 2);
  // A line in the new form leaves no renewal notice.
  EXPECT_STREQ(User_check_notice(), "");
  Write("designer.lic", "12 5 77 3 9 41 8 21\n");
  EXPECT_EQ(User_check(), 0);
}

using SettingsLinkFile = InFreshFolder;

TEST_F(SettingsLinkFile, WriterProducesBothFilesByteForByte) {
  // The arguments after the name are port, baud index, frame index, ID, hardware and firmware.
  // Baud index 1 gives 19200 and frame index 2 gives parity 1, 8 data bits, 1 stop bit; the backup
  // file adds a header row and 0x prefixes.
  ASSERT_EQ(Write_COMs_files("KT9M", 5, 1, 2, 3, 0x61, 0x12), 1);
  EXPECT_EQ(Read("KT9M_COMs.dat"), "5\t19200\t1\t8\t1\t3\n61\t12\n");
  EXPECT_EQ(Read("KT9M_COMs_backup.txt"),
            "COMx\tBaud\tParity bit\tData bit\tStop bit\tID\n"
            "5\t19200\t1\t8\t1\t3\tProduct COM\n"
            "0x61\t0x12\tHW\tFW\n");
  // Baud index 0 gives 9600 and frame index 1 gives parity 0 with 2 stop bits; firmware 0x05 is
  // written as "05".
  ASSERT_EQ(Write_COMs_files("KT9M", 3, 0, 1, 1, 0x61, 0x05), 1);
  EXPECT_EQ(Read("KT9M_COMs.dat"), "3\t9600\t0\t8\t2\t1\n61\t05\n");
}

TEST_F(SettingsLinkFile, ReaderTakesAnyWhiteSpaceAndAnOptionalSecondLine) {
  COMs_info info{};
  // A missing file returns -1, as distinct from -2 for a file that exists but cannot be parsed.
  EXPECT_EQ(Read_COMs_file("KT9M_COMs.dat", &info), -1);
  EXPECT_STREQ(info.reason, "KT9M_COMs.dat: No such file or directory");

  // Spaces, tabs and CR LF line ends are all accepted, and "1A" is read as hex 0x1A.
  Write("KT9M_COMs.dat", "3 \t 9600\t0  8\t1\t7\r\n61\t1A\r\n");
  ASSERT_EQ(Read_COMs_file("KT9M_COMs.dat", &info), 1);
  EXPECT_EQ(info.com, 3);
  EXPECT_EQ(info.baud, 9600);
  EXPECT_EQ(info.stop_bits, 1);
  EXPECT_EQ(info.id, 7);
  EXPECT_EQ(info.hw, 0x61);
  EXPECT_EQ(info.fw, 0x1A);

  // Codes are hex digits only: a sign is no part of one.
  Write("KT9M_COMs.dat", "3\t9600\t0\t8\t1\t7\n-6\t12\n");
  ASSERT_EQ(Read_COMs_file("KT9M_COMs.dat", &info), 1);
  EXPECT_EQ(info.has_hw, 0);
  EXPECT_EQ(info.hw, 0);

  Write("KT9M_COMs.dat", "4\t19200\t0\t8\t2\t1\n");
  ASSERT_EQ(Read_COMs_file("KT9M_COMs.dat", &info), 1);
  EXPECT_EQ(info.hw, 0);
  EXPECT_EQ(info.fw, 0);
  EXPECT_EQ(info.has_hw, 0);

  // Too few fields, a word in place of the parity number, or an empty file each return -2.
  for (const char* bad : {"3\t9600\t0\t8\t1\n", "3\t9600\tnone\t8\t1\t1\n61\t05\n", ""}) {
    SCOPED_TRACE(bad);
    Write("KT9M_COMs.dat", bad);
    EXPECT_EQ(Read_COMs_file("KT9M_COMs.dat", &info), -2);
  }
}

// Ports run from 1 to 256 and device IDs from 1 to 247, with both limits inclusive. Numbers past
// the integer range are named as such rather than wrapped.
TEST_F(SettingsLinkFile, PortAndDeviceIdOutsideTheirRangesAreRefused) {
  struct Case {
    const char* line;
    int result;
    const char* reason;
  } cases[] = {
      {"1\t9600\t0\t8\t1\t1", 1, ""},
      {"256\t9600\t0\t8\t1\t247", 1, ""},
      {"3\t9600\t0\t8\t1\t0", -2, "KT9M_COMs.dat: device ID 0 is outside 1 to 247"},
      {"3\t9600\t0\t8\t1\t248", -2, "KT9M_COMs.dat: device ID 248 is outside 1 to 247"},
      {"3\t9600\t0\t8\t1\t-1", -2, "KT9M_COMs.dat: device ID -1 is outside 1 to 247"},
      {"0\t9600\t0\t8\t1\t1", -2, "KT9M_COMs.dat: port number 0 is outside 1 to 256"},
      {"257\t9600\t0\t8\t1\t1", -2, "KT9M_COMs.dat: port number 257 is outside 1 to 256"},
      {"4294967496\t9600\t0\t8\t1\t1", -2, "KT9M_COMs.dat: port number beyond the integer range"},
      {"3\t9600\t0\t8\t1\t99999999999999999999999999", -2, "KT9M_COMs.dat: device ID beyond the integer range"},
      {"3\t-9223372036854775809\t0\t8\t1\t1", -2, "KT9M_COMs.dat: baud rate beyond the integer range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Write("KT9M_COMs.dat", std::string(c.line) + "\n61\t05\n");
    COMs_info info{};
    EXPECT_EQ(Read_COMs_file("KT9M_COMs.dat", &info), c.result);
    EXPECT_STREQ(info.reason, c.reason);
  }
}

// The tables hold five baud rates at indices 0 to 4 and four frames. Index 5 gives baud 0, and an
// unlisted rate, odd parity with 2 stop bits, or 7 data bits each give -1.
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
