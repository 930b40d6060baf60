// The traffic window on the real panels, headless, with the simulator behind a pseudo-terminal:
// rows and counters as exchanges happen, the ring's bound on the list, pause, clear, save, and a
// closed window that no longer observes.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "globals.h"
#include "handles_kt9m.h"
#include "headless.h"
#include "main_panel.h"
#include "menu_commands.h"
#include "modbus.h"
#include "configurator_fixture.h"
#include "rs232.h"
#include "tools_menu.h"
#include "traffic_window.h"
#include "ui.h"

namespace fs = std::filesystem;

namespace kt9m_test {
namespace {

class TrafficWindowTest : public ConfiguratorTest {
 protected:
  std::vector<std::string> PanelFiles() override { return {"KT9M.uir", "Traffic.uir"}; }
  void SetUp() override {
    ConfiguratorTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(LoadMainPanel());
    ASSERT_NO_FATAL_FAILURE(OpenPort(512, 0.25, false));
  }
  void TearDown() override {
    if (Traffic_panel() > 0) driver_->close(Traffic_panel());
    ConfiguratorTest::TearDown();
  }
  int Read(int address, int count) {
    int32_t values[125] = {};
    return Mobus_RW_datas_COM(port(), 1, 3, address, count, 0.02f, values);
  }
  // Each row of the table as one line, its cells joined by tabs as a save writes them.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    int n = 0;
    GetNumTableRows(Traffic_panel(), TRAFFIC_ROWS, &n);
    for (int row = 1; row <= n; row++) {
      std::string line;
      for (int column = 1; column <= 6; column++) {
        char cell[256] = "";
        GetTableCellVal(Traffic_panel(), TRAFFIC_ROWS, MakePoint(column, row), cell);
        line += (column > 1 ? "\t" : "") + std::string(cell);
      }
      rows.push_back(line);
    }
    return rows;
  }
  std::vector<std::string> Headers() {
    std::vector<std::string> headers;
    for (int column = 1; column <= 6; column++) {
      char text[256] = "";
      GetTableColumnAttribute(Traffic_panel(), TRAFFIC_ROWS, column, ATTR_LABEL_TEXT, text);
      headers.emplace_back(text);
    }
    return headers;
  }
  std::string Counters() {
    std::string text;
    GetCtrlVal(Traffic_panel(), TRAFFIC_COUNTERS, &text);
    return text;
  }
  static std::string Tail(const std::string& row) { return row.substr(row.find('\t') + 1); }
};

TEST_F(TrafficWindowTest, RowsCountersPauseClearSaveAndClose) {
  Read(1, 1);  // before the window opens: not shown
  driver_->pickMenu(gvMenu, MENU_TRAFFIC);
  ASSERT_GT(Traffic_panel(), 0);
  Read(1, 5);
  faults().Next({sim::FaultKind::kException, 2});
  Read(1, 5);
  driver_->advance(0.5);
  const std::string com = "COM" + std::to_string(port()) + "\t";
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Tail(rows[0]).rfind(com + "01 03 00 01 00 05 D4 09\t", 0), 0u) << rows[0];
  EXPECT_NE(rows[0].find(" ms\tOK\t01 03 0A "), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find(" ms\texception 2\t01 83 02 C0 F1"), std::string::npos) << rows[1];
  EXPECT_EQ(Counters(), "requests 2, good 1, time-outs 0, CRC errors 0, exceptions 1, other 0");
  // The header is the table's own column captions, one field of the row under each.
  EXPECT_EQ(Headers(), (std::vector<std::string>{"time", "port", "request", "duration", "result", "reply"}));
  char cell[256] = "";
  GetTableCellVal(Traffic_panel(), TRAFFIC_ROWS, MakePoint(2, 1), cell);
  EXPECT_EQ(std::string(cell), "COM" + std::to_string(port()));
  GetTableCellVal(Traffic_panel(), TRAFFIC_ROWS, MakePoint(5, 2), cell);
  EXPECT_STREQ(cell, "exception 2");
  // The newest row is the active one, so the window follows the traffic.
  Point active = MakePoint(0, 0);
  GetActiveTableCell(Traffic_panel(), TRAFFIC_ROWS, &active);
  EXPECT_EQ(active.y, 2);

  driver_->setState(Traffic_panel(), TRAFFIC_PAUSE, 1);
  Read(1, 1);
  driver_->advance(0.5);
  EXPECT_EQ(Rows().size(), 2u);
  driver_->setState(Traffic_panel(), TRAFFIC_PAUSE, 0);

  const fs::path saved = root_ / "traffic.txt";
  driver_->onFileSelect([&](const ui::FileRequest& r) {
    EXPECT_TRUE(r.save);
    return std::vector<std::string>{saved.string()};
  });
  driver_->press(Traffic_panel(), TRAFFIC_SAVE);
  std::ifstream in(saved);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "time\tport\trequest\tduration\tresult\treply\n" + rows[0] + "\n" + rows[1] + "\n" +
                            "requests 2, good 1, time-outs 0, CRC errors 0, exceptions 1, other 0\n");

  driver_->press(Traffic_panel(), TRAFFIC_CLEAR);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Counters(), "requests 0, good 0, time-outs 0, CRC errors 0, exceptions 0, other 0");
  faults().Next({sim::FaultKind::kNoReply, 0});
  Read(1, 1);
  driver_->advance(0.5);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_NE(Rows()[0].find(" ms\tno reply\t"), std::string::npos) << Rows()[0];

  driver_->close(Traffic_panel());
  EXPECT_EQ(Traffic_panel(), 0);
  EXPECT_EQ(Read(1, 1), 1);  // no observer left behind
  driver_->pickMenu(gvMenu, MENU_TRAFFIC);
  driver_->advance(0.5);
  EXPECT_TRUE(Rows().empty());

  // In Chinese the window speaks Chinese from its next opening.
  driver_->close(Traffic_panel());
  driver_->pickMenu(gvMenu, MENU_CHINESE);
  driver_->pickMenu(gvMenu, MENU_TRAFFIC);
  EXPECT_EQ(Counters(), "請求 0, 正常 0, 逾時 0, CRC 錯誤 0, 例外 0, 其他 0");
  char title[256] = "";
  GetPanelAttribute(Traffic_panel(), ATTR_TITLE, title);
  EXPECT_STREQ(title, "通訊紀錄");
  EXPECT_EQ(Headers(), (std::vector<std::string>{"時間", "埠", "請求", "耗時", "結果", "回覆"}));
}

// Save replaces the file it is given whole or not at all: a full disk keeps the earlier file and
// says why, a private file stays private, and a link, a FIFO or a folder in the chosen place is
// refused with the reason instead of being written through, waited on or replaced.
TEST_F(TrafficWindowTest, SaveKeepsTheEarlierFileOrRefusesWithTheReason) {
  driver_->pickMenu(gvMenu, MENU_TRAFFIC);
  ASSERT_GT(Traffic_panel(), 0);
  Read(1, 5);
  driver_->advance(0.5);
  ASSERT_EQ(Rows().size(), 1u);
  const fs::path folder = root_ / "saves";
  fs::create_directory(folder);
  std::ofstream(folder / "mine.txt") << "my notes\n";
  fs::create_symlink("mine.txt", folder / "link.txt");
  ASSERT_EQ(mkfifo((folder / "fifo.txt").c_str(), 0644), 0);
  fs::create_directory(folder / "folder.txt");
  std::ofstream(folder / "private.txt") << "earlier\n";
  fs::permissions(folder / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(folder / "full.txt") << "earlier\n";
  auto read = [](const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };

  struct Case {
    const char* name;
    rlim_t sizeLimit;     // 0: none
    const char* reason;   // in the popup after "Saving the traffic failed: "; none when saved
  } cases[] = {
      {"private.txt", 0, nullptr},
      {"full.txt", 100, "cannot write "},
      {"link.txt", 0, "link.txt: is a symbolic link: refused to write through it"},
      {"fifo.txt", 0, "fifo.txt: not a regular file (a FIFO)"},
      {"folder.txt", 0, "folder.txt: not a regular file (a folder)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = folder / c.name;
    driver_->onFileSelect([&](const ui::FileRequest&) { return std::vector<std::string>{target.string()}; });
    driver_->clearPopups();
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (c.sizeLimit != 0) {
      rlimit small = old;
      small.rlim_cur = c.sizeLimit;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    driver_->press(Traffic_panel(), TRAFFIC_SAVE);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    if (c.reason == nullptr) {
      EXPECT_TRUE(driver_->popups().empty());
      EXPECT_EQ(read(target).rfind("time\tport\t", 0), 0u);
      EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
      continue;
    }
    ASSERT_EQ(driver_->popups().size(), 1u);
    const std::string message = driver_->popups().back().message;
    EXPECT_EQ(message.rfind("Saving the traffic failed: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_NE(message.find("Any file of that name is unchanged."), std::string::npos) << message;
  }
  EXPECT_EQ(read(folder / "full.txt"), "earlier\n");
  EXPECT_EQ(read(folder / "mine.txt"), "my notes\n");
  EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
  EXPECT_TRUE(fs::is_fifo(folder / "fifo.txt"));
  EXPECT_TRUE(fs::is_empty(folder / "folder.txt"));
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".kt9m-tmp-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace kt9m_test
