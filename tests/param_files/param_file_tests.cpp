// Saving the pages to a parameter file, loading one back (or refusing it), and comparing a file
// with the instrument, against the simulator on a pseudo-terminal.
#include <sys/resource.h>

#include <csignal>
#include <functional>

#include "menu_commands.h"
#include "param_files_fixture.h"
#include "paras_source.h"

namespace param_files_test {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) lines.push_back(text.substr(start, nl - start));
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}


// A site's instrument is read and saved, then a replacement with factory settings is on the line
// and read: the file and the pages now differ in every site setting.
class ParamFilesSite : public ParamFiles {
 protected:
  void SaveSiteThenReadFactory(ui::HeadlessDriver& d, const std::string& path) {
    ReadAllAtStart(d);
    Pick(d, MENU_SAVE_SETTINGS, path);
    ASSERT_TRUE(fs::exists(path)) << LastPopup(d);
    instrument().ResetToDefaults();
    d.press(gvPanel, kReadAllBtn);
    Tick(d);
    ASSERT_EQ(Status(), "Read all OK");
  }
};

TEST_F(ParamFilesSite, ASavedFileMakesAFactoryInstrumentTheSameAndCompareThenFindsNoDifference) {
  PokeSiteSettings();
  const std::vector<int> site = InstrumentRegisters();
  const std::string path = FilePath("site.kt9m");
  Start([&](ui::HeadlessDriver& d) {
    SaveSiteThenReadFactory(d, path);
    ASSERT_NE(InstrumentRegisters(), site);

    const std::vector<std::string> lines = SplitLines(ReadFile(path));
    ASSERT_EQ(lines.size(), 70u) << "7 head lines, 62 settings, the end line";
    EXPECT_EQ(lines[0], "KT9M parameter file, version 1");
    EXPECT_EQ(lines[1], "model\tKT9M");
    EXPECT_EQ(lines[2], "hardware\t0x61");
    EXPECT_EQ(lines[3], "firmware\t0x05");
    EXPECT_EQ(lines[5].rfind("origin\tinstrument COM200", 0), 0u) << lines[5];
    EXPECT_EQ(lines[7], "0x001C\t3\t3\tChannels Numbers");
    EXPECT_EQ(lines[15].rfind("0x0006\t-5\t-0.05", 0), 0u) << "PV offset at the channel's two digits: " << lines[15];
    EXPECT_EQ(lines[69], "end\t62");

    log().Clear();
    Pick(d, MENU_LOAD_SETTINGS, path);
    EXPECT_EQ(Status(), "Loaded site.kt9m: nothing written yet; Write all (F5) sends it");
    EXPECT_EQ(Paras_source(), PARAS_FROM_FILE);
    EXPECT_TRUE(log().Matching(6).empty()) << "loading writes nothing";
    EXPECT_FLOAT_EQ(static_cast<float>(RealVal(gvPage1, 27)), -0.05f) << "PVOF 1 shown with the file's decimal point";

    d.answerQuestions(true);
    d.press(gvPanel, kWriteAllBtn);
    Tick(d);
    ASSERT_EQ(Status(), "Write all OK, verified");
    EXPECT_EQ(Writes().size(), 62u);
    EXPECT_EQ(InstrumentRegisters(), site);

    log().Clear();
    Pick(d, MENU_COMPARE, path);
    EXPECT_TRUE(Compare_last_differences().empty());
    EXPECT_EQ(Text(Compare_panel(), COMPARE_SUMMARY), "site.kt9m: no differences (62 settings compared)");
    EXPECT_TRUE(CompareTable().empty());
    EXPECT_TRUE(Writes().empty()) << "compare writes nothing";
  });
}

struct Bad_file {
  const char* what;
  std::function<void(std::vector<std::string>&)> spoil;
  std::string reason;  // what the refusal must say, line first
};

// Lines: 1 to 7 the head, 8 + i the write-all entry i (8: 0x001C, 11: 0x002C, 30: 0x0019,
// 67: 0x0040, 69: 0x1703), 70 the end line.
const Bad_file kBadFiles[] = {
    {"unknown format", [](auto& l) { l[0] = "[settings]"; }, "line 1: not a KT9M parameter file (the first line must be \"KT9M parameter file, version 1\")"},
    {"newer version", [](auto& l) { l[0] = "KT9M parameter file, version 2"; },
     "line 1: version 2 is not supported (this program reads version 1)"},
    {"another model", [](auto& l) { l[1] = "model\tKT7M"; }, "line 2: the file is for model \"KT7M\", not a KT9M"},
    {"unknown address", [](auto& l) { l[66] = "0x0077\t1\t1\tLED"; }, "line 67: 0x0077 is not a register of the KT9M"},
    {"read-only address", [](auto& l) { l[66] = "0x1700\t0\t0\tflag"; },
     "line 67: 0x1700 (I2C communication flag (read only)) is read-only here: write all never writes it"},
    {"a value beyond the register", [](auto& l) { l[7] = "0x001C\t70000\t70000\tChannels Numbers"; },
     "line 8: value 70000 of 0x001C (Channels Numbers) is out of range 0 to 65535"},
    {"a negative value in an unsigned register", [](auto& l) { l[7] = "0x001C\t-1\t-1\tChannels Numbers"; },
     "line 8: value -1 of 0x001C (Channels Numbers) is out of range 0 to 65535"},
    {"a choice the page does not offer", [](auto& l) { l[10] = "0x002C\t7\t7\tDot point of Ch 01"; },
     "line 11: value 7 of 0x002C (Dot point of Ch 01) is not one of its 4 choices (0 to 3)"},
    {"duplicate", [](auto& l) { l[68] = l[7]; }, "line 69: 0x001C (Channels Numbers) appears twice (first on line 8)"},
    {"a setting missing", [](auto& l) { l.erase(l.begin() + 29); }, "line 69: 0x0019 (AL2 Mode) is missing"},
    {"truncated", [](auto& l) { l.resize(40); }, "line 41: the file ends after 33 of 62 settings (truncated)"},
    {"cut inside a line", [](auto& l) { l.resize(40); l[39] = l[39].substr(0, 8); },
     "line 40: expected 4 tab-separated columns (address, register, shown, name), found 2"},
    {"binary junk", [](auto& l) { l[19].insert(3, std::string("\0\x7F\x01", 3)); },
     "line 20: binary data (byte 0x00), not a text file"},
    {"not UTF-8", [](auto& l) { l[19] += "\xC3\x28"; }, "line 20: not UTF-8 text (binary data)"},
    {"an overlong line", [](auto& l) { l[19] += std::string(600, 'x'); }, "line 20: longer than 512 bytes"},
    {"a register value that is no number", [](auto& l) { l[7] = "0x001C\t3.5\t3.5\tChannels Numbers"; },
     "line 8: register value \"3.5\" of 0x001C (Channels Numbers) is not a whole number"},
    // Line 25 is 0x000C, 250 at channel 2's one digit in degrees C; line 21 is 0x0015, item "Lo".
    {"the shown value edited, the register not", [](auto& l) { l[24] = "0x000C\t250\t65.0 \u00B0C\tAL1 of CH 2 Set point"; },
     "line 25: shown value \"65.0 \u00B0C\" of 0x000C (AL1 of CH 2 Set point) does not match its register value 250, "
     "which shows as \"25.0 \u00B0C\"; correct one of the two columns"},
    {"the register edited, the shown value not", [](auto& l) { l[24] = "0x000C\t650\t25.0 \u00B0C\tAL1 of CH 2 Set point"; },
     "line 25: shown value \"25.0 \u00B0C\" of 0x000C (AL1 of CH 2 Set point) does not match its register value 650, "
     "which shows as \"65.0 \u00B0C\"; correct one of the two columns"},
    {"a ring's item edited", [](auto& l) { l[20] = "0x0015\t2\tHi\tAL1 Function"; },
     "line 21: shown value \"Hi\" of 0x0015 (AL1 Function) does not match its register value 2, which shows as "
     "\"Lo\"; correct one of the two columns"},
};

class ParamFilesRefusal : public ParamFilesSite, public ::testing::WithParamInterface<Bad_file> {};

// Each fault is refused with its line and reason; the pages, their standing and the instrument
// stay exactly as they were.
TEST_P(ParamFilesRefusal, RefusesWithTheLineAndReasonAndLeavesThePagesAlone) {
  const Bad_file& c = GetParam();
  PokeSiteSettings();
  const std::string good = FilePath("site.kt9m"), bad = FilePath("bad.kt9m");
  Start([&](ui::HeadlessDriver& d) {
    SaveSiteThenReadFactory(d, good);
    std::vector<std::string> lines = SplitLines(ReadFile(good));
    c.spoil(lines);
    WriteFile(bad, JoinLines(lines));
    const std::vector<int> pages = PageValues();
    const std::string status = Status();
    log().Clear();
    d.clearPopups();

    Pick(d, MENU_LOAD_SETTINGS, bad);
    ASSERT_EQ(d.popups().size(), 1u);
    EXPECT_EQ(LastPopup(d), "Not loaded: " + bad + "\n" + c.reason + "\nThe pages are unchanged.");
    EXPECT_EQ(PageValues(), pages);
    EXPECT_EQ(Paras_source(), PARAS_FROM_INSTRUMENT);
    EXPECT_EQ(Status(), status);
    EXPECT_TRUE(log().Matching(6).empty());
  });
}
INSTANTIATE_TEST_SUITE_P(BadFiles, ParamFilesRefusal, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<Bad_file>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Hand edits that keep the meaning of the shown column load: a number written another way, an
// emptied column, blanks around it.
TEST_F(ParamFilesSite, ShownValuesWrittenAnotherWayOrLeftEmptyStillLoad) {
  PokeSiteSettings();
  const std::string good = FilePath("site.kt9m"), edited = FilePath("edited.kt9m");
  Start([&](ui::HeadlessDriver& d) {
    SaveSiteThenReadFactory(d, good);
    std::vector<std::string> lines = SplitLines(ReadFile(good));
    ASSERT_EQ(lines[24], "0x000C\t250\t25.0 \u00B0C\tAL1 of CH 2 Set point");
    lines[24] = "0x000C\t250\t25 \u00B0C\tAL1 of CH 2 Set point";
    lines[7] = "0x001C\t3\t\tChannels Numbers";
    lines[20] = "0x0015\t2\t Lo \tAL1 Function";
    WriteFile(edited, JoinLines(lines));
    d.clearPopups();
    Pick(d, MENU_LOAD_SETTINGS, edited);
    EXPECT_TRUE(d.popups().empty()) << LastPopup(d);
    EXPECT_EQ(Status(), "Loaded edited.kt9m: nothing written yet; Write all (F5) sends it");
    EXPECT_FLOAT_EQ(static_cast<float>(RealVal(gvPage1, 23)), 25.0f) << "A1S2";
  });
}

// Loaded settings live only on the pages until write all sends them: leaving the program asks
// first, by the menu, the close box or the hand-over to the scanner; once written it does not.
TEST_F(ParamFilesSite, LeavingWithLoadedSettingsNotYetWrittenAsksFirst) {
  PokeSiteSettings();
  const std::string path = FilePath("site.kt9m");
  const std::string lost =
      "The settings loaded from site.kt9m have not been written to the instrument; they are lost when KT9M ends.\n";
  Start([&](ui::HeadlessDriver& d) {
    SaveSiteThenReadFactory(d, path);
    Pick(d, MENU_LOAD_SETTINGS, path);
    const struct {
      const char* what;
      std::function<void()> leave;
      const char* ask;
    } ways[] = {
        {"File > Exit", [&] { d.pickMenu(gvMenu, MENU_EXIT); }, "Exit anyway?"},
        {"the close box", [&] { d.close(gvPanel); }, "Exit anyway?"},
        {"Setting > Com Port", [&] { d.pickMenu(gvMenu, MENU_COM_PORT); }, "Hand over to the scanner anyway?"},
    };
    d.answerQuestions(false);
    for (const auto& w : ways) {
      SCOPED_TRACE(w.what);
      d.clearPopups();
      w.leave();
      ASSERT_EQ(d.popups().size(), 1u);
      EXPECT_TRUE(d.popups()[0].question);
      EXPECT_EQ(d.popups()[0].message, lost + w.ask);
      EXPECT_FALSE(d.quitRequested());
      EXPECT_TRUE(rs232::IsOpen(port())) << "staying keeps the port";
    }
    d.answerQuestions(true);
    d.press(gvPanel, kWriteAllBtn);
    Tick(d);
    ASSERT_EQ(Status(), "Write all OK, verified");
    d.clearPopups();
    d.pickMenu(gvMenu, MENU_EXIT);
    EXPECT_TRUE(d.popups().empty()) << "written settings are not lost";
    EXPECT_TRUE(d.quitRequested());
  });
}

// A file of another firmware version loads, and the user learns which versions met.
TEST_F(ParamFilesSite, AFileOfAnotherFirmwareEditedOnWindowsLoadsWithAWarning) {
  const std::string path = FilePath("old.kt9m");
  Start([&](ui::HeadlessDriver& d) {
    SaveSiteThenReadFactory(d, path);
    std::vector<std::string> lines = SplitLines(ReadFile(path));
    lines[3] = "firmware\t0x04";
    // Edited by hand on Windows: a byte order mark and CR LF line ends still read.
    std::string edited = "\xEF\xBB\xBF";
    for (const std::string& l : lines) edited += l + "\r\n";
    WriteFile(path, edited);
    d.clearPopups();
    Pick(d, MENU_LOAD_SETTINGS, path);
    EXPECT_EQ(Paras_source(), PARAS_FROM_FILE);
    EXPECT_EQ(LastPopup(d),
              "The file was saved from firmware V04; the instrument runs V05.\n"
              "Every setting of the file exists in both versions.");
  });
}

// The device ID and line codes of a file are shown, not used: the configurator keeps talking to
// the instrument as before, and only write all would send them.
TEST_F(ParamFilesSite, LoadingKeepsThePortAndDeviceIdInUse) {
  const std::string path = FilePath("other_link.kt9m");
  Start([&](ui::HeadlessDriver& d) {
    SaveSiteThenReadFactory(d, path);
    std::vector<std::string> lines = SplitLines(ReadFile(path));
    ASSERT_EQ(lines[61].rfind("0x001E\t", 0), 0u);
    ASSERT_EQ(lines[62].rfind("0x001F\t", 0), 0u);
    lines[61] = "0x001E\t7\t7\tModbus Product ID";
    lines[62] = "0x001F\t1\t19200\tModbus Baud Rate";
    WriteFile(path, JoinLines(lines));
    const int id = gvID, baud = gvBaud;
    Pick(d, MENU_LOAD_SETTINGS, path);
    ASSERT_EQ(Paras_source(), PARAS_FROM_FILE) << LastPopup(d);
    EXPECT_EQ(IntVal(gvPage1, 13), 7) << "ADDR shows the file's device ID";
    EXPECT_EQ(gvID, id);
    EXPECT_EQ(gvBaud, baud);
    log().Clear();
    Pick(d, MENU_COMPARE, path);
    EXPECT_FALSE(log().Entries().empty());
    for (const sim::LoggedRequest& e : log().Entries()) {
      ASSERT_TRUE(e.request.has_value());
      EXPECT_EQ(e.request->id, 1) << "still device ID 1";
      EXPECT_TRUE(e.heard) << "still 9600 8N1: " << e.note;
    }
    ASSERT_FALSE(Compare_last_differences().empty()) << LastPopup(d);
  });
}

// Compare names exactly the registers that changed behind the configurator's back, shown as the
// pages show them, and writes nothing; a failed read says which.
TEST_F(ParamFiles, CompareListsExactlyTheRegistersChangedBehindItsBack) {
  const std::string path = FilePath("site.kt9m");
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Pick(d, MENU_SAVE_SETTINGS, path);
    instrument().Poke(0x0007, 0xFFF6);  // CH 2 PV offset -10 at one digit: -1.0
    instrument().Poke(0x0023, 6);       // CH 2 input type
    instrument().Poke(0x1702, 250);     // I2C interval
    log().Clear();
    Pick(d, MENU_COMPARE, path);
    const std::vector<Para_difference>& diffs = Compare_last_differences();
    ASSERT_EQ(diffs.size(), 3u);
    EXPECT_EQ(diffs[0].address, 0x0007);
    EXPECT_EQ(diffs[0].name, "CH 2 PV offset");
    EXPECT_EQ(diffs[0].before.rfind("0.0", 0), 0u) << diffs[0].before;
    EXPECT_EQ(diffs[0].after.rfind("-1.0", 0), 0u) << diffs[0].after;
    EXPECT_EQ(diffs[1].address, 0x0023);
    EXPECT_EQ(diffs[2].address, 0x1702);
    EXPECT_EQ(diffs[2].before, "100");
    EXPECT_EQ(diffs[2].after, "250");
    EXPECT_EQ(Text(Compare_panel(), COMPARE_SUMMARY), "site.kt9m: 3 of 62 settings differ");
    // The window shows them as a table, one row each, the shown values as the pages show them.
    const std::vector<std::vector<std::string>> shown = CompareTable();
    ASSERT_EQ(shown.size(), 3u);
    for (std::size_t i = 0; i < diffs.size(); ++i) {
      SCOPED_TRACE(diffs[i].name);
      char address[16];
      std::snprintf(address, sizeof address, "0x%04X", diffs[i].address);
      EXPECT_EQ(shown[i], (std::vector<std::string>{diffs[i].name, address, diffs[i].before, diffs[i].after}));
    }
    EXPECT_EQ(std::vector<std::string>(shown[2].begin() + 1, shown[2].end()),
              (std::vector<std::string>{"0x1702", "100", "250"}));
    EXPECT_TRUE(log().Matching(6).empty());

    // A second compare in the open window leaves no row of the first behind.
    instrument().Poke(0x1702, 100);
    Pick(d, MENU_COMPARE, path);
    ASSERT_EQ(CompareTable().size(), 2u);
    EXPECT_EQ(CompareTable()[1][1], "0x0023");
    // The result comes to the front again, and Escape puts it away.
    const ui::Panel* window = ui::FindPanel(Compare_panel());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->displayed);
    const int comparePanel = Compare_panel();
    d.pressKey(comparePanel, KEY_ESC);
    EXPECT_EQ(Compare_panel(), 0);
    EXPECT_EQ(ui::FindPanel(comparePanel), nullptr);
    EXPECT_NE(ui::FindPanel(gvPanel), nullptr) << "Escape in the result leaves the main window alone";

    faults().OnAddress({sim::FaultKind::kException, 2}, 0x000B, 3, 1);
    d.clearPopups();
    Pick(d, MENU_COMPARE, path);
    EXPECT_EQ(LastPopup(d).rfind("Compare failed: reading 5 registers from 0x000B failed: ", 0), 0u) << LastPopup(d);
    EXPECT_NE(LastPopup(d).find("Nothing was written to the instrument."), std::string::npos);
  });
}

// A save that the disk cannot take (the file size limit gives EFBIG, as a full disk gives
// ENOSPC) keeps the previous file whole and says why.
TEST_F(ParamFiles, AnInterruptedSaveLeavesThePreviousFileIntact) {
  const std::string path = FilePath("site.kt9m");
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    Pick(d, MENU_SAVE_SETTINGS, path);
    const std::string before = ReadFile(path);
    ASSERT_GT(before.size(), 2000u);
    PokeSiteSettings();
    d.press(gvPanel, kReadAllBtn);
    Tick(d);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    d.clearPopups();
    Pick(d, MENU_SAVE_SETTINGS, path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadFile(path), before);
    const std::string message = LastPopup(d);
    EXPECT_EQ(message.rfind("Not saved: cannot write " + path + ".", 0), 0u) << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_NE(message.find("Any file of that name is unchanged."), std::string::npos) << message;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(session().folder())) files += entry.path().extension() != ".kt9m" &&
                                                                               entry.path().filename().string().rfind("site.kt9m", 0) == 0;
    EXPECT_EQ(files, 0u) << "no temporary file left behind";
  });
}

// Panel defaults are nobody's settings: saving them is refused before a file is asked for.
TEST_F(ParamFiles, NothingIsSavedBeforeTheInstrumentWasRead) {
  Start([&](ui::HeadlessDriver& d) {
    faults().OnAddress({sim::FaultKind::kException, 2}, 0x002C, 3, 1);
    Tick(d);
    ASSERT_EQ(Documented(), "Read all Error");
    Pick(d, MENU_SAVE_SETTINGS, FilePath("defaults.kt9m"));
    EXPECT_TRUE(d.fileRequests().empty());
    EXPECT_EQ(LastPopup(d).rfind("Nothing to save", 0), 0u) << LastPopup(d);
    EXPECT_FALSE(fs::exists(FilePath("defaults.kt9m")));
  });
}

// A file whose origin says "instrument" holds what the instrument holds: not a value it refused,
// not one typed and still waiting to be sent; when that is not known, nothing is saved and the
// popup says why and what to do.
TEST_F(ParamFiles, AFileFromTheInstrumentHoldsWhatTheInstrumentHolds) {
  struct Case {
    const char* what;
    bool writeAllStops;  // a write all that stops part-way comes first
    bool sent;           // the typed value reaches the instrument, which refuses it
    const char* popup;   // the start of the refusal, or nullptr when the file is saved
  } cases[] = {
      {"refused, the instrument's value known", false, true, nullptr},
      {"typed, not yet sent", false, false, nullptr},
      {"refused after a write all stopped part-way", true, true,
       "Not saved: what the instrument holds is not known since a write did not complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faults().Clear();
    instrument().Poke(0x000C, 123);  // A1S2: 12.3
    if (c.writeAllStops) faults().OnAddress({sim::FaultKind::kException, 4}, 0x0006, 6, 1);
    faults().OnAddress({sim::FaultKind::kException, 3}, 0x000C, 6, 1);
    const std::string path = FilePath(std::string("saved_") + (c.sent ? "s" : "t") + (c.writeAllStops ? "w" : "") + ".kt9m");
    std::string popup;
    Start([&](ui::HeadlessDriver& d) {
      ReadAllAtStart(d);
      if (c.writeAllStops) {
        d.answerQuestions(true);
        d.press(gvPanel, kWriteAllBtn);
        Tick(d);
        ASSERT_EQ(Documented(), "Write all Error");
      }
      d.typeNumber(gvPage1, 23, 60.0);
      if (c.sent) {
        Tick(d);
        ASSERT_EQ(Documented(), "Write Error");
      }
      d.clearPopups();
      Pick(d, MENU_SAVE_SETTINGS, path);
      popup = LastPopup(d);
      d.close(gvPanel);
    });
    EXPECT_EQ(instrument().Read(0x000C), 123) << "the instrument kept its value";
    if (c.popup != nullptr) {
      EXPECT_EQ(popup.rfind(c.popup, 0), 0u) << popup;
      EXPECT_NE(popup.find("Read all (F4) first"), std::string::npos) << popup;
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    EXPECT_EQ(popup, "");
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("origin\tinstrument "), std::string::npos) << text;
    EXPECT_NE(text.find("\n0x000C\t123\t12.3 "), std::string::npos) << text;
  }
}

TEST_F(ParamFiles, TheFileMenuItemsSpeakBothLanguages) {
  struct Caption {
    int item;
    const char* english;
    const char* chinese;
  };
  const Caption captions[] = {{MENU_SAVE_SETTINGS, "Save settings...", "儲存設定..."},
                              {MENU_LOAD_SETTINGS, "Load settings...", "載入設定..."},
                              {MENU_COMPARE, "Compare with instrument...", "與儀器比對..."}};
  auto name = [](int item) {
    char text[256] = "";
    GetMenuBarAttribute(gvMenu, item, ATTR_ITEM_NAME, text);
    return std::string(text);
  };
  Start([&](ui::HeadlessDriver& d) {
    for (const Caption& c : captions) EXPECT_EQ(name(c.item), c.english);
    d.pickMenu(gvMenu, 14);  // Traditional chinese
    for (const Caption& c : captions) EXPECT_EQ(name(c.item), c.chinese);
    d.pickMenu(gvMenu, 13);
    for (const Caption& c : captions) EXPECT_EQ(name(c.item), c.english);
  });
}

}  // namespace
}  // namespace param_files_test
