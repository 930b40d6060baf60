// Input files: regular files are read; FIFOs, devices, folders and links to them are refused at once.
#include "input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "serial_test_support.h"
#include "util.h"

namespace fs = std::filesystem;
using serial_test::TempWorkDir;
using serial_test::WriteFile;

namespace {

struct NotRegular {
  const char* name;
  const char* kind;  // in the reason
};

// Each refused path is made in the working folder; a FIFO with no writer would block a plain
// fopen forever, so a hang here is the fault this guards against.
void MakeNotRegular() {
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  fs::create_symlink("fifo", "link_to_fifo");
  fs::create_symlink("/dev/null", "link_to_device");
  fs::create_directory("folder");
}

const NotRegular kNotRegular[] = {
    {"fifo", "a FIFO"},
    {"link_to_fifo", "a FIFO"},
    {"link_to_device", "a character device"},
    {"/dev/null", "a character device"},
    {"folder", "a folder"},
};

}  // namespace

TEST(InputFile, ReadsARegularFileAndALinkToOne) {
  TempWorkDir dir;
  WriteFile("plain.txt", "1 2 3\n");
  fs::create_symlink("plain.txt", "link.txt");
  for (const char* name : {"plain.txt", "link.txt"}) {
    SCOPED_TRACE(name);
    FILE* f = OpenInputFile(name);
    ASSERT_NE(f, nullptr) << GetUtilLastErrorText();
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(std::fscanf(f, "%d %d %d", &a, &b, &c), 3);
    EXPECT_EQ(a + b + c, 6);
    std::fclose(f);
    std::string text, reason;
    ASSERT_EQ(ReadInputFile(name, &text, 100, &reason), 1) << reason;
    EXPECT_EQ(text, "1 2 3\n");
  }
}

TEST(InputFile, RefusesWhatIsNotARegularFileWithItsReason) {
  TempWorkDir dir;
  MakeNotRegular();
  for (const NotRegular& c : kNotRegular) {
    SCOPED_TRACE(c.name);
    errno = 0;
    EXPECT_EQ(OpenInputFile(c.name), nullptr);
    EXPECT_EQ(errno, EINVAL);
    const std::string reason = GetUtilLastErrorText();
    EXPECT_EQ(reason, std::string(c.name) + ": not a regular file (" + c.kind + ")");

    std::string text = "old", readReason;
    EXPECT_EQ(ReadInputFile(c.name, &text, 100, &readReason), 0);
    EXPECT_EQ(readReason, reason);
    EXPECT_EQ(text, "");
  }
}

TEST(InputFile, MissingUnreadableAndOversizedFilesFailWithAReason) {
  TempWorkDir dir;
  errno = 0;
  EXPECT_EQ(OpenInputFile("missing.txt"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(std::string(GetUtilLastErrorText()), "missing.txt: No such file or directory");
  EXPECT_EQ(OpenInputFile(nullptr), nullptr);

  WriteFile("big.txt", std::string(40000, 'x'));
  std::string text, reason;
  EXPECT_EQ(ReadInputFile("big.txt", &text, 39999, &reason), 0);
  EXPECT_EQ(reason, "big.txt: larger than 39999 bytes");
  EXPECT_EQ(text, "");
  ASSERT_EQ(ReadInputFile("big.txt", &text, 40000, &reason), 1);
  EXPECT_EQ(text.size(), 40000u);

  if (geteuid() != 0) {  // root reads whatever the mode says
    WriteFile("locked.txt", "x");
    chmod("locked.txt", 0);
    EXPECT_EQ(OpenInputFile("locked.txt"), nullptr);
    EXPECT_EQ(std::string(GetUtilLastErrorText()), "locked.txt: Permission denied");
  }
}
