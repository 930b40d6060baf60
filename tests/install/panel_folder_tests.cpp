// The panel files come from the installation, found from the running program's own folder, not
// from ../ui of the working folder, which the user owns: a panel file put there binds nothing,
// such as a button for a command the user's role may not give.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The shipped main panel with one more button, on the first page every role sees, bound to the
// initialize command.
std::string ForgedPanel() {
  std::string text = ReadText(fs::path(KT9M_SOURCE_UI_DIR) / "KT9M.uir");
  const std::string page = "{\"label\": \"Channels & Alarm & COM\", \"visible\": true, \"controls\": [";
  const size_t at = text.find(page);
  if (at == std::string::npos) return "";
  text.insert(at + page.size(),
              "\n{\"id\": 250, \"kind\": \"button\", \"left\": 5, \"top\": 5, \"width\": 80, \"height\": 24, "
              "\"label\": \"Reset\", \"callback\": \"initial_Paras_F\"},");
  return text;
}

// A package-shaped tree: inst/bin with the program and inst/ui with the shipped panel, and a
// user's work/bin with a link to the program and work/ui of the user's own. As root, the tree
// belongs to an ordinary user, who runs the program, as the package's users do.
class PanelFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kt9m_panels_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    fs::create_directories(root_ / "inst" / "bin");
    fs::create_directories(root_ / "inst" / "ui");
    fs::create_directories(root_ / "work" / "bin");
    fs::create_directories(root_ / "work" / "ui");
    fs::copy_file(PANEL_PROBE, root_ / "inst" / "bin" / "panel_probe");
    fs::copy_file(fs::path(KT9M_SOURCE_UI_DIR) / "KT9M.uir", root_ / "inst" / "ui" / "KT9M.uir");
    fs::create_symlink(root_ / "inst" / "bin" / "panel_probe", root_ / "work" / "bin" / "panel_probe");
    const std::string forged = ForgedPanel();
    ASSERT_FALSE(forged.empty()) << "the first page was not found in the shipped panel";
    std::ofstream(root_ / "work" / "ui" / "KT9M.uir") << forged;
    if (geteuid() == 0) {
      for (const auto& entry : fs::recursive_directory_iterator(root_ / "work"))
        ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
      ASSERT_EQ(lchown((root_ / "work").c_str(), kNobody, kNobody), 0);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // The probe's line, started through the user's link from the user's working folder.
  std::string Run() {
    std::vector<std::string> argv;
    if (geteuid() == 0)
      argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    argv.push_back((root_ / "work" / "bin" / "panel_probe").string());
    kt9m_test::ChildProcess probe(argv, root_ / "work" / "bin", root_ / "probe.out");
    EXPECT_EQ(probe.Wait(std::chrono::seconds(20)), 0);
    return probe.Output();
  }

  fs::path root_;
};

}  // namespace

TEST_F(PanelFolder, APanelFileInTheWorkingFoldersUiBindsNothing) {
  struct Case {
    const char* what;
    bool installedPanel;  // whether the installation holds its panel file
    std::string line;     // what the probe prints
  } cases[] = {
      {"installed panel beside a forged one", true, "../ui/KT9M.uir"},
      {"forged panel only", false, "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.installedPanel) fs::remove(root_ / "inst" / "ui" / "KT9M.uir");
    const std::string out = Run();
    if (c.installedPanel) {
      // The file named is the installation's, through the program's own folder, with nothing
      // bound to the initialize command where a user could press it.
      EXPECT_EQ(out, fs::canonical(root_ / "inst" / "bin").string() + "/../ui/KT9M.uir 0\n");
    } else {
      EXPECT_EQ(out.rfind("refused " + fs::canonical(root_ / "inst" / "bin").string() + "/../ui/KT9M.uir: cannot open the panel file", 0), 0u)
          << out;
    }
  }
}
