// The installation settings come from the running program's own folder, reached through the link
// in a user's working folder; a settings file in the working folder grants nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "install_settings.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kInstalledCodes[8] = {6, 1, 9, 2, 0, 0, 3, 7};
constexpr int kForgedCodes[8] = {1, 2, 3, 4, 5, 6, 7, 8};

std::string Codes(const int c[8]) {
  std::string s;
  for (int i = 0; i < 8; i++) s += std::to_string(c[i]) + " ";
  return s + "\n";
}

void WriteSettings(const fs::path& folder, const int designerCodes[8]) {
  std::ofstream(folder / SETUP_INI_FILE) << "[roles]\ndesigner = "
                                         << Setup_role_digest_of("a1b2c3d4", designerCodes) << "\n";
}

// An installation (inst/bin with the program) and a user's working folder (work/bin with a link
// to it), as the package's launcher lays them out.
class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kt9m_progdir_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "inst" / "bin");
    fs::create_directories(root_ / "work" / "bin");
    fs::copy_file(SETTINGS_PROBE, root_ / "inst" / "bin" / "settings_probe");
    fs::create_symlink(root_ / "inst" / "bin" / "settings_probe", root_ / "work" / "bin" / "settings_probe");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Installed() const { return root_ / "inst" / "bin"; }
  fs::path Working() const { return root_ / "work" / "bin"; }

  // "<role> <settings path>..." as the probe prints it, started through the user's link.
  std::string Run() {
    kt9m_test::ChildProcess probe({(Working() / "settings_probe").string()}, Working(), root_ / "probe.out");
    EXPECT_EQ(probe.Wait(std::chrono::seconds(20)), 0);
    return probe.Output();
  }

  fs::path root_;
};

struct Case {
  const char* what;
  const int* installed;  // codes the installation's settings grant the designer, or none
  const int* working;    // codes a settings file in the working folder grants, or none
  const int* keyFile;    // codes in the user's designer.lic
  int role;
};

}  // namespace

TEST_F(ProgramFolder, OnlyTheInstallationsSettingsGrantRoles) {
  const Case cases[] = {
      {"installed settings, matching key file", kInstalledCodes, nullptr, kInstalledCodes, 2},
      {"settings only in the working folder", nullptr, kForgedCodes, kForgedCodes, 0},
      {"forged settings beside installed ones", kInstalledCodes, kForgedCodes, kForgedCodes, 0},
      {"forged settings do not hide installed ones", kInstalledCodes, kForgedCodes, kInstalledCodes, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Installed() / SETUP_INI_FILE);
    fs::remove(Working() / SETUP_INI_FILE);
    if (c.installed) WriteSettings(Installed(), c.installed);
    if (c.working) WriteSettings(Working(), c.working);
    std::ofstream(Working() / "designer.lic") << Codes(c.keyFile);
    const std::string out = Run();
    EXPECT_EQ(out.substr(0, 2), std::to_string(c.role) + " ") << out;
  }
}

TEST_F(ProgramFolder, NamesTheInstallationFolderWhenTheSettingsAreMissing) {
  WriteSettings(Working(), kForgedCodes);
  const std::string out = Run();
  const std::string expected = (fs::canonical(Installed()) / SETUP_INI_FILE).string();
  EXPECT_EQ(out.rfind("0 " + expected + "\n", 0), 0u) << out;
  // The reason names the file that was looked for, so the user knows where it belongs.
  EXPECT_NE(out.find("cannot open " + expected), std::string::npos) << out;
}
