// "Open PV logs" and "Open_ADC_logs" on a machine whose desktop cannot open a folder: the popup
// names the folder, so the records can still be found.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// The hour's record file name of a kind ("PV_%04d-%02d-%02d_%02d.txt") at seconds from now.
std::string Hour_file(const char* format, int fromNow) {
  const std::time_t t = std::time(nullptr) + fromNow;
  struct tm now{};
  localtime_r(&t, &now);
  char name[64];
  std::snprintf(name, sizeof name, format, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour);
  return name;
}

// Recording that cannot write stops, unchecks itself and says why and what to do, instead of
// recording nothing behind a check mark.
TEST_F(RecordFolders, RecordingThatCannotWriteStopsAndSaysWhy) {
  enum Fault { NAME_TAKEN_BY_FOLDER, SIZE_LIMIT, READ_ONLY_FOLDER };
  struct Case {
    const char* what;
    int item;              // the recording's menu item
    Fault fault;
    const char* says;      // the start of the parameter status line
    const char* cause;     // in the reason
  } cases[] = {
      {"PV file's name taken by a folder", MENU_PV_LOG, NAME_TAKEN_BY_FOLDER,
       "PV log stopped: cannot write ", "not a regular file (a folder)"},
      {"ADC file's name taken by a folder", MENU_ADC_LOG, NAME_TAKEN_BY_FOLDER,
       "ADC Cnt log stopped: cannot write ", "not a regular file (a folder)"},
      {"file size limit, as a full disk", MENU_PV_LOG, SIZE_LIMIT,
       "PV log stopped: cannot write ", "the disk is full or the file size limit is reached"},
      {"read-only record folder", MENU_PV_LOG, READ_ONLY_FOLDER, "PV log stopped: cannot write ", "Permission denied"},
  };
  // The limit makes the kernel send SIGXFSZ, which would end the test program.
  struct sigaction ignore{}, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Root writes into a read-only folder anyway: that case needs an ordinary user.
    if (c.fault == READ_ONLY_FOLDER && geteuid() == 0) continue;
    const bool adc = c.item == MENU_ADC_LOG;
    const fs::path folder = fs::path("..") / (adc ? "ADC Record" : "Record");
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (c.fault == NAME_TAKEN_BY_FOLDER)
      for (int later : {0, 3600}) fs::create_directories(folder / Hour_file(adc ? "ADC_Cnt_%04d-%02d-%02d_%02d.txt" : "PV_%04d-%02d-%02d_%02d.txt", later));
    if (c.fault == READ_ONLY_FOLDER) chmod(folder.c_str(), 0555);
    std::string says;
    int on = -1, checked = -1, flag = -1;
    Start([&](ui::HeadlessDriver& d) {
      ReadAllAtStart(d);
      d.pickMenu(gvMenu, c.item);
      ASSERT_EQ(adc ? gvlog_ADC_On : gvlog_On, 1);
      struct rlimit limit{}, before{};
      getrlimit(RLIMIT_FSIZE, &before);
      if (c.fault == SIZE_LIMIT) {
        limit = before;
        limit.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      d.setState(gvPanel, kMonitorToggle, 1);
      d.advance(1.2);
      if (c.fault == SIZE_LIMIT) setrlimit(RLIMIT_FSIZE, &before);
      says = Status();
      flag = adc ? gvlog_ADC_On : gvlog_On;
      GetMenuBarAttribute(gvMenu, c.item, ATTR_CHECKED, &checked);
      on = Attr(gvPanel, kMonitorTimer, ATTR_ENABLED);
      d.setState(gvPanel, kMonitorToggle, 0);
    });
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(says.rfind(c.says, 0), 0u) << says;
    EXPECT_NE(says.find(c.cause), std::string::npos) << says;
    EXPECT_NE(says.find("Make the record folder writable or free space on its disk"), std::string::npos) << says;
    EXPECT_EQ(flag, 0) << "still recording";
    EXPECT_EQ(checked, 0) << "still checked";
    EXPECT_EQ(on, 1) << "the monitor itself goes on";
  }
  sigaction(SIGXFSZ, &saved, nullptr);
}

}  // namespace
}  // namespace param_test
