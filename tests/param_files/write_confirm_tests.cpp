// Write all asks first: where it writes and what it changes; Escape sends nothing, Enter the
// documented 62 writes.
#include "param_files_fixture.h"

namespace param_files_test {
namespace {

class WriteConfirm : public ParamFiles {
 protected:
  // The site's settings in a file, a factory instrument read into the pages, the file loaded:
  // the pages now differ from the instrument in every site setting.
  void LoadSiteOverFactory(ui::HeadlessDriver& d) {
    const std::string path = FilePath("site.kt9m");
    ReadAllAtStart(d);
    Pick(d, MENU_SAVE_SETTINGS, path);
    instrument().ResetToDefaults();
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    ASSERT_EQ(Status(), "Read all OK");
    Pick(d, MENU_LOAD_SETTINGS, path);
    ASSERT_EQ(Status().rfind("Loaded site.kt9m", 0), 0u) << Status();
  }

  // Presses Write all with the given answer; the question as asked.
  ui::HeadlessDriver::Popup Ask(ui::HeadlessDriver& d, bool enter) {
    d.clearPopups();
    d.answerQuestions(enter);
    d.press(gvPanel, kWriteAllBtn);
    EXPECT_EQ(d.popups().size(), 1u);
    return d.popups().empty() ? ui::HeadlessDriver::Popup{} : d.popups().back();
  }
};

TEST_F(WriteConfirm, ListsTheChangedSettingsAndOnlyEnterWrites) {
  PokeSiteSettings();
  Start([&](ui::HeadlessDriver& d) {
    LoadSiteOverFactory(d);
    log().Clear();

    const ui::HeadlessDriver::Popup asked = Ask(d, false);
    EXPECT_TRUE(asked.question);
    EXPECT_TRUE(asked.yesDefault) << "Enter confirms";
    EXPECT_EQ(asked.title, "Write all");
    EXPECT_EQ(asked.message.rfind("Write all 62 settings to device ID 1 on COM200 (", 0), 0u) << asked.message;
    EXPECT_NE(asked.message.find("\nSettings that differ from what the instrument holds (14):\n"), std::string::npos) << asked.message;
    EXPECT_NE(asked.message.find("\n  Channels Numbers (0x001C): 5 \xE2\x86\x92 3\n"), std::string::npos) << asked.message;
    EXPECT_NE(asked.message.find("\n  I2C communication interval (0x1702): 100 \xE2\x86\x92 20\n"), std::string::npos);
    for (const auto& [address, value] : kSiteSettings) {
      char tag[16];
      std::snprintf(tag, sizeof tag, "(0x%04X)", address);
      EXPECT_NE(asked.message.find(tag), std::string::npos) << "lists " << tag;
    }
    // Escape: nothing staged, nothing sent, however long one waits.
    EXPECT_NE(Status(), "Writing");
    d.advance(1.0);
    EXPECT_TRUE(Writes().empty());

    Ask(d, true);
    EXPECT_EQ(Status(), "Writing");
    Tick(d);
    EXPECT_EQ(Status(), "Write all OK, verified");
    EXPECT_EQ(Writes().size(), 62u);

    // What was just written is what the instrument holds now.
    log().Clear();
    const ui::HeadlessDriver::Popup again = Ask(d, false);
    EXPECT_NE(again.message.find("No setting differs from what the instrument holds."), std::string::npos) << again.message;
    d.advance(1.0);
    EXPECT_TRUE(Writes().empty());
  });
}

// A single write the instrument took is no longer a difference; without any read of the
// instrument the loaded file is what the pages are measured against.
TEST_F(WriteConfirm, TheReferenceFollowsSingleWritesAndFallsBackToTheLoadedFile) {
  const std::string path = FilePath("site.kt9m");
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    d.typeNumber(gvPage1, 2, 4);
    Tick(d);
    ASSERT_EQ(Status(), "Write OK: SCAT = 4");
    EXPECT_NE(Ask(d, false).message.find("No setting differs from what the instrument holds."), std::string::npos);
    Pick(d, MENU_SAVE_SETTINGS, path);

    // After a reset nothing is known of the instrument until it is read again.
    d.answerQuestions(true);
    d.press(gvPage3, 4);  // Initialize Paras
    faults().OnAddress({sim::FaultKind::kException, 2}, 0x002C, 3, 1);
    Tick(d);
    Tick(d);
    ASSERT_EQ(Documented(), "Read all Error");
    Pick(d, MENU_LOAD_SETTINGS, path);
    EXPECT_NE(Ask(d, false).message.find("No setting differs from the loaded file."), std::string::npos);
  });
}

TEST_F(WriteConfirm, AsksInTraditionalChinese) {
  WriteFile("Lang_type.txt", "1");
  Start([&](ui::HeadlessDriver& d) {
    Tick(d);
    ASSERT_EQ(Status(), "讀取全部正確");
    const ui::HeadlessDriver::Popup asked = Ask(d, false);
    EXPECT_EQ(asked.title, "寫入參數");
    EXPECT_EQ(asked.message.rfind("將全部 62 個設定寫入位址 1 的儀器（COM200", 0), 0u) << asked.message;
    EXPECT_NE(asked.message.find("沒有設定與儀器目前的值不同。"), std::string::npos) << asked.message;
    EXPECT_NE(asked.message.find("Enter：寫入    Escape：取消"), std::string::npos);
  });
}

}  // namespace
}  // namespace param_files_test
