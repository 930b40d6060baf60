// "Open PV logs" and "Open_ADC_logs" on a machine whose desktop cannot open a folder: the popup
// names the folder, so the records can still be found.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "menu_commands.h"
#include "param_fixture.h"

namespace param_test {
namespace {

class RecordFolders : public ParamPages {
 protected:
  void SetUp() override {
    ParamPages::SetUp();
    const char* path = std::getenv("PATH");
    oldPath_ = path != nullptr ? path : "";
    tools_ = fs::current_path() / "tools";
    fs::create_directories(tools_);
    // Only the tools folder: no xdg-open unless a case puts one there.
    setenv("PATH", tools_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    ParamPages::TearDown();
  }
  // An opener that fails at once, as xdg-open does without a desktop.
  void FailingOpener() {
    WriteFile(tools_ / "xdg-open", "#!/bin/sh\nexit 3\n");
    chmod((tools_ / "xdg-open").c_str(), 0755);
  }

  std::string oldPath_;
  fs::path tools_;
};

TEST_F(RecordFolders, APopupNamesTheFolderWhenNoDesktopCanOpenIt) {
  struct Case {
    const char* what;
    bool opener;
    int item;
    const char* folder;
    const char* why;
  } cases[] = {
      {"no xdg-open, PV", false, MENU_OPEN_PV_LOGS, "Record", "xdg-open not found"},
      {"xdg-open fails, ADC", true, MENU_OPEN_ADC_LOGS, "ADC Record", "exit status 3"},
  };
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      if (c.opener) FailingOpener();
      d.clearPopups();
      d.pickMenu(gvMenu, c.item);
      ASSERT_EQ(d.popups().size(), 1u);
      const std::string message = d.popups()[0].message;
      const std::string full = fs::canonical(fs::path("..") / c.folder).string();
      EXPECT_NE(message.find("It is here:\n" + full), std::string::npos) << message;
      EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
    d.pickMenu(gvMenu, MENU_CHINESE);
    d.clearPopups();
    d.pickMenu(gvMenu, MENU_OPEN_PV_LOGS);
    ASSERT_EQ(d.popups().size(), 1u);
    EXPECT_NE(d.popups()[0].message.find("資料夾位置：\n" + fs::canonical("../Record").string()), std::string::npos)
        << d.popups()[0].message;
  });
}

}  // namespace
}  // namespace param_test
