// The configurator's own files in the working folder (reports, records of the link and the
// identification, the language choice, diagnostics) when something else stands in their place:
// a FIFO, a link to the user's file, a dangling link or a folder. The action goes on as it would
// without its file, never waits for a FIFO's reader (the window and the port would be held for
// ever), and nothing behind a link is written or made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "coms_information.h"
#include "ctrl_access.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "identification.h"
#include "menu_commands.h"
#include "read_all.h"
#include "read_all_fixture.h"
#include "startup.h"

namespace fs = std::filesystem;
using namespace read_all_test;

namespace {

class WrittenFiles : public Configurator {};

struct Written {
  const char* file;
  std::function<bool()> action;  // true when the action came out as it does with its file
};

struct Stand_in {
  const char* what;
  void (*make)(const char* file);
  bool (*intact)(const char* file);
};

const Stand_in kStandIns[] = {
    {"a FIFO", [](const char* file) { mkfifo(file, 0644); }, [](const char* file) { return fs::is_fifo(file); }},
    {"a link to the user's file",
     [](const char* file) {
       WriteFile("../mine.txt", "mine\n");
       fs::create_symlink("../mine.txt", file);
     },
     [](const char* file) { return fs::is_symlink(file) && ReadFile("../mine.txt") == "mine\n"; }},
    {"a dangling link", [](const char* file) { fs::create_symlink("../made.txt", file); },
     [](const char* file) { return fs::is_symlink(file) && !fs::exists("../made.txt"); }},
    {"a folder", [](const char* file) { fs::create_directory(file); },
     [](const char* file) { return fs::is_directory(file) && fs::is_empty(file); }},
};

TEST_F(WrittenFiles, NoneIsWrittenThroughALinkOrWaitsForAFifo) {
  const Written written[] = {
      {READ_ALL_REPORT, [] { return Read_all_Paras() == 1; }},
      {MCODE_INFO_FILE, [] { return Read_KT9M_HW_FW() == 1; }},
      {"Mobus_Error.txt", [] { return Read_KT9M_HW_FW() == 1; }},
      {LANG_FILE,
       [] {
         lang_F(gvMenu, gvLang == 1 ? MENU_ENGLISH : MENU_CHINESE, nullptr, gvPanel);
         return true;
       }},
      // No link settings file here: the start fails as documented and records why.
      {COMS_STATE_FILE, [] { return Get_COMs_information() == -1; }},
      {"Ctrl_Error.txt",
       [] {
         int pair[2] = {0, 0};
         Ctrl_Table_Lookup(nullptr, 0, 5, pair);
         return pair[0] == -1;
       }},
  };
  for (const Written& w : written) {
    for (const Stand_in& s : kStandIns) {
      SCOPED_TRACE(std::string(w.file) + " as " + s.what);
      const int lang = gvLang;
      fs::remove_all(w.file);  // an earlier action may have written it
      s.make(w.file);
      EXPECT_TRUE(w.action());
      EXPECT_TRUE(s.intact(w.file));
      if (std::string(w.file) == LANG_FILE) {
        EXPECT_NE(gvLang, lang) << "the language switched all the same";
      }
      fs::remove_all(w.file);
      fs::remove("../mine.txt");
    }
    // And with nothing in the way the file is written again.
    EXPECT_TRUE(w.action());
    EXPECT_TRUE(fs::is_regular_file(w.file)) << w.file;
  }
}

}  // namespace
