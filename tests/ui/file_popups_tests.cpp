// File selection popups: the request the view gets, new and existing files, cancel, paths too
// long for the caller's buffer, and no timer tick while the dialog is open.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "ui_fixture.h"

namespace uitest {
namespace {

// Fixture for the file popups: each test starts with the main panel loaded and an empty folder of
// its own under /tmp.
class UiFilePopups : public UiTest {
 protected:
  void SetUp() override
  {
    UiTest::SetUp();
    loadMain();
    // mkdtemp overwrites the XXXXXX in place, so on success tmpl names the folder it created; a
    // null return stops the test before folder_ is used.
    char tmpl[] = "/tmp/kt9m_file_popup_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
  }
  void TearDown() override
  {
    // Only old.csv is ever written to disk, since new.csv is just an answer from the fake dialog,
    // so removing it leaves the folder empty and lets rmdir remove it.
    std::remove((folder_ + "/old.csv").c_str());
    rmdir(folder_.c_str());
    UiTest::TearDown();
  }
  std::string folder_;
};

TEST_F(UiFilePopups, TheAnswerTellsNewFromExistingAndCancel)
{
  // The file must exist on disk so that picking it counts as an existing file, not a new one.
  std::ofstream(folder_ + "/old.csv") << "x";
  struct Case {
    std::vector<std::string> answer;
    int result;
    std::string path;
  } cases[] = {
      {{folder_ + "/old.csv"}, VAL_EXISTING_FILE_SELECTED, folder_ + "/old.csv"},
      {{folder_ + "/new.csv"}, VAL_NEW_FILE_SELECTED, folder_ + "/new.csv"},
      {{}, VAL_NO_FILE_SELECTED, ""},
      {{std::string(MAX_PATHNAME_LEN, 'a')}, UIE_BAD_VALUE, ""},  // refused whole, never cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    driver.onFileSelect([&](const ui::FileRequest&) { return c.answer; });
    // The buffer holds MAX_PATHNAME_LEN bytes, so the last case's name of MAX_PATHNAME_LEN
    // characters plus its terminator is one byte too long. "stale" shows that each call rewrites
    // the buffer, even to empty on cancel or refusal.
    char path[MAX_PATHNAME_LEN] = "stale";
    EXPECT_EQ(FileSelectPopup(folder_.c_str(), "x.csv", "*.csv", "Save as", VAL_SAVE_BUTTON, 0, 1, 1, 1, path), c.result);
    EXPECT_EQ(std::string(path), c.path);
  }
  // All four calls pass the same arguments, so checking the first recorded request covers them
  // all.
  const ui::FileRequest& asked = driver.fileRequests().front();
  EXPECT_EQ(asked.directory, folder_);
  EXPECT_EQ(asked.defaultName, "x.csv");
  EXPECT_EQ(asked.filter, "*.csv");
  EXPECT_EQ(asked.title, "Save as");
  EXPECT_TRUE(asked.save);
  EXPECT_FALSE(asked.multiple);
}

TEST_F(UiFilePopups, SeveralFilesComeBackInTheirOrderAndTimersWait)
{
  // Enabling the one-second timer means any tick during the dialog would show up in tickTimes.
  ASSERT_EQ(SetCtrlAttribute(panel, TIMER_1S, ATTR_ENABLED, 1), UIE_OK);
  driver.onFileSelect([this](const ui::FileRequest& r) -> std::vector<std::string> {
    EXPECT_TRUE(r.multiple);
    EXPECT_FALSE(r.save);
    EXPECT_TRUE(ui::ModalOpen());
    driver.advance(3.0);  // the clock moves, nothing ticks under the dialog
    // The empty entry is expected to be dropped, keeping b.txt before a.txt.
    return {"b.txt", "", "a.txt"};
  });
  // paths starts non-empty to show that the popup replaces the vector's contents rather than
  // appending to them.
  std::vector<std::string> paths{"stale"};
  EXPECT_EQ(MultiFileSelectPopup(".", "*.txt", "*.txt", "Records", 0, 1, &paths), VAL_EXISTING_FILE_SELECTED);
  EXPECT_EQ(paths, (std::vector<std::string>{"b.txt", "a.txt"}));
  EXPECT_TRUE(tickTimes(TIMER_1S).empty());
  EXPECT_FALSE(ui::ModalOpen());

  // An empty answer counts as a cancel and must also empty the vector.
  driver.onFileSelect([](const ui::FileRequest&) { return std::vector<std::string>{}; });
  EXPECT_EQ(MultiFileSelectPopup(".", "*.txt", "*.txt", "Records", 0, 1, &paths), VAL_NO_FILE_SELECTED);
  EXPECT_TRUE(paths.empty());
}

}  // namespace
}  // namespace uitest
