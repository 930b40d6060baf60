// Written files: every way of writing refuses FIFOs, devices, sockets, folders and symbolic links
// without blocking or following them; saves replace a file whole, keep its mode, and clean up
// after a save that was killed.
#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "ordinary_user.h"
#include "serial_test_support.h"
#include "util.h"

namespace fs = std::filesystem;
using serial_test::ReadFile;
using serial_test::TempWorkDir;
using serial_test::WriteFile;

namespace {

// The four ways the programs write a file, each writing "new\n" into path. 1 on success, else 0
// with the reason the user would be shown.
struct Writer {
  const char* name;
  int (*write)(const char* path, std::string* reason);
};

int WriteThroughFd(const char* path, OutputOpen how, std::string* reason) {
  const int fd = OpenOutputFd(path, how);
  if (fd < 0) {
    *reason = GetUtilLastErrorText();
    return 0;
  }
  const bool written = write(fd, "new\n", 4) == 4;
  close(fd);
  return written ? 1 : 0;
}

const Writer kWriters[] = {
    {"rewritten (fopen w)",
     [](const char* path, std::string* reason) {
       FILE* f = OpenOutputFile(path);
       if (f == nullptr) {
         *reason = GetUtilLastErrorText();
         return 0;
       }
       std::fputs("new\n", f);
       return std::fclose(f) == 0 ? 1 : 0;
     }},
    {"appended", [](const char* path, std::string* reason) { return WriteThroughFd(path, OUTPUT_APPEND, reason); }},
    {"updated", [](const char* path, std::string* reason) { return WriteThroughFd(path, OUTPUT_UPDATE, reason); }},
    {"saved whole", [](const char* path, std::string* reason) { return SaveWholeFile(path, "new\n", reason); }},
};

// A target that is no place to write. Made in the current folder; `untouched` says what must
// still hold afterwards (empty when all is well).
struct Refused {
  const char* path;
  const char* reason;  // after "<path>: "
  void (*make)();
  std::string (*untouched)();
};

std::string Expect(bool ok, const std::string& what) { return ok ? "" : what + "; "; }

std::string LinkIntact(const char* link, const char* to) {
  std::error_code ec;
  return Expect(fs::is_symlink(link) && fs::read_symlink(link, ec) == to, std::string(link) + " is no longer the link");
}

const Refused kRefused[] = {
    {"fifo", "not a regular file (a FIFO)", [] { mkfifo("fifo", 0644); },
     [] { return Expect(fs::is_fifo("fifo"), "the FIFO was replaced"); }},
    {"folder", "not a regular file (a folder)", [] { fs::create_directory("folder"); },
     [] { return Expect(fs::is_directory("folder") && fs::is_empty("folder"), "the folder changed"); }},
    {"socket", "not a regular file (a socket)",
     [] {
       const int s = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       std::strcpy(address.sun_path, "socket");
       bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
       close(s);
     },
     [] { return Expect(fs::is_socket("socket"), "the socket was replaced"); }},
    {"/dev/null", "not a regular file (a character device)", [] {},
     [] { return Expect(fs::is_character_file("/dev/null"), "/dev/null changed"); }},
    // The user's own file behind a link: opening with the link's name must not reach it.
    {"link", "is a symbolic link: refused to write through it",
     [] {
       WriteFile("victim.txt", "old\n");
       fs::create_symlink("victim.txt", "link");
     },
     [] { return LinkIntact("link", "victim.txt") + Expect(ReadFile("victim.txt") == "old\n", "victim.txt was written"); }},
    // A dangling link would otherwise create a file wherever it points.
    {"dangling", "is a symbolic link: refused to write through it", [] { fs::create_symlink("made_elsewhere.txt", "dangling"); },
     [] { return LinkIntact("dangling", "made_elsewhere.txt") + Expect(!fs::exists("made_elsewhere.txt"), "a file was made"); }},
    {"link_to_fifo", "is a symbolic link: refused to write through it",
     [] {
       mkfifo("fifo2", 0644);
       fs::create_symlink("fifo2", "link_to_fifo");
     },
     [] { return LinkIntact("link_to_fifo", "fifo2") + Expect(fs::is_fifo("fifo2"), "the FIFO was replaced"); }},
};

// No file of a save's temporary pattern is left in the current folder.
std::string NoTemporaryLeft() {
  std::string left;
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.path().filename().string().find(SAVE_TEMP_MARK) != std::string::npos) left += entry.path().string() + " ";
  }
  return Expect(left.empty(), "temporary files left: " + left);
}

// Every writer against every refused target, in the current folder; the faults found, or "".
// A writer that blocks on the FIFO hangs here: that is the fault this guards against.
std::string CheckRefusals() {
  for (const Refused& target : kRefused) target.make();
  std::string faults;
  for (const Writer& writer : kWriters) {
    for (const Refused& target : kRefused) {
      const std::string label = std::string(writer.name) + " " + target.path + ": ";
      std::string reason;
      errno = 0;
      const int result = writer.write(target.path, &reason);
      const int err = errno;
      faults += Expect(result == 0, label + "written");
      faults += Expect(reason == std::string(target.path) + ": " + target.reason, label + "reason \"" + reason + "\"");
      if (std::string(writer.name) != "saved whole") {
        const int expected = std::string(target.reason).find("link") != std::string::npos ? ELOOP : EINVAL;
        faults += Expect(err == expected, label + "errno " + std::to_string(err));
      }
      const std::string intact = target.untouched();
      faults += intact.empty() ? "" : label + intact;
    }
  }
  return faults + NoTemporaryLeft();
}

mode_t ModeOf(const char* path) {
  struct stat st {};
  stat(path, &st);
  return st.st_mode & 07777;
}

// Sets a file size limit (a full disk as the writer sees it) with SIGXFSZ ignored, so the write
// fails with EFBIG instead of ending the process; both restored at the end of the scope.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~SizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace

TEST(OutputFile, EveryWriterRefusesWhatIsNoPlainFileWithoutBlockingOrFollowing) {
  TempWorkDir dir;
  EXPECT_EQ(CheckRefusals(), "");
}

// The same as an ordinary user in a folder of their own: the link leads to a file that user may
// write, so nothing but the refusal keeps it from being overwritten.
TEST(OutputFile, AnOrdinaryUserIsRefusedAlike) {
  const std::string unavailable = kt9m_test::OrdinaryUserUnavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  TempWorkDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::create_directory("user");
  kt9m_test::GrantToOrdinaryUser(dir.path() / "user");
  const kt9m_test::OrdinaryRun run = kt9m_test::RunAsOrdinaryUser([](std::string& out) {
    if (chdir("user") != 0) return 2;
    out = CheckRefusals();
    return out.empty() ? 0 : 1;
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
}

TEST(OutputFile, PlainFilesAreMadeRewrittenAppendedOrUpdated) {
  struct Case {
    const Writer& writer;
    const char* after;  // what an existing "old-old\n" holds afterwards
  };
  const Case cases[] = {{kWriters[0], "new\n"}, {kWriters[1], "old-old\nnew\n"}, {kWriters[2], "new\nold\n"},
                        {kWriters[3], "new\n"}};
  TempWorkDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer.name);
    std::string reason;
    fs::remove("made.txt");
    ASSERT_EQ(c.writer.write("made.txt", &reason), 1) << reason;
    EXPECT_EQ(ReadFile("made.txt"), "new\n");
    WriteFile("kept.txt", "old-old\n");
    ASSERT_EQ(c.writer.write("kept.txt", &reason), 1) << reason;
    EXPECT_EQ(ReadFile("kept.txt"), c.after);
  }
  // A link among the folders is followed: a record folder may live on another disk.
  fs::create_directory("elsewhere");
  fs::create_directory_symlink("elsewhere", "linked_folder");
  std::string reason;
  ASSERT_EQ(SaveWholeFile("linked_folder/x.txt", "new\n", &reason), 1) << reason;
  EXPECT_EQ(ReadFile("elsewhere/x.txt"), "new\n");
  EXPECT_EQ(NoTemporaryLeft(), "");
}

// A save keeps the permission bits of the file it replaces; a new file gets what the umask leaves.
TEST(SaveWholeFile, KeepsTheTargetsMode) {
  TempWorkDir dir;
  for (const mode_t mode : {0600, 0640, 0664}) {
    SCOPED_TRACE(mode);
    WriteFile("private.txt", "old\n");
    chmod("private.txt", mode);
    std::string reason;
    ASSERT_EQ(SaveWholeFile("private.txt", "new\n", &reason), 1) << reason;
    EXPECT_EQ(ReadFile("private.txt"), "new\n");
    EXPECT_EQ(ModeOf("private.txt"), mode);
  }
  for (const mode_t mask : {022, 077}) {
    SCOPED_TRACE(mask);
    const mode_t old = umask(mask);
    fs::remove("fresh.txt");
    std::string reason;
    ASSERT_EQ(SaveWholeFile("fresh.txt", "new\n", &reason), 1) << reason;
    umask(old);
    EXPECT_EQ(ModeOf("fresh.txt"), 0666 & ~mask);
  }
}

// A disk that cannot take the text leaves the earlier file byte for byte and says why.
TEST(SaveWholeFile, AFullDiskKeepsTheEarlierFileAndSaysWhy) {
  TempWorkDir dir;
  WriteFile("traffic.txt", "earlier\n");
  std::string reason;
  {
    SizeLimit limit(1000);
    EXPECT_EQ(SaveWholeFile("traffic.txt", std::string(5000, 'x'), &reason), 0);
  }
  EXPECT_EQ(ReadFile("traffic.txt"), "earlier\n");
  EXPECT_EQ(reason.rfind("cannot write traffic.txt" SAVE_TEMP_MARK, 0), 0u) << reason;
  EXPECT_NE(reason.find(std::strerror(EFBIG)), std::string::npos) << reason;
  EXPECT_EQ(NoTemporaryLeft(), "");
}

// A save killed half-way (here by the file size limit's own signal) leaves its temporary file;
// the next save into that folder removes it.
TEST(SaveWholeFile, TheTemporaryFileOfAKilledSaveGoesAtTheNextSave) {
  TempWorkDir dir;
  WriteFile("settings.kt9m", "earlier\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit small{1000, 1000};
    std::signal(SIGXFSZ, SIG_DFL);
    setrlimit(RLIMIT_FSIZE, &small);
    std::string reason;
    SaveWholeFile("settings.kt9m", std::string(5000, 'x'), &reason);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(ReadFile("settings.kt9m"), "earlier\n");
  ASSERT_NE(NoTemporaryLeft(), "") << "the killed save left its temporary file";

  std::string reason;
  ASSERT_EQ(SaveWholeFile("settings.kt9m", "new\n", &reason), 1) << reason;
  EXPECT_EQ(ReadFile("settings.kt9m"), "new\n");
  EXPECT_EQ(NoTemporaryLeft(), "");
}

// Only left-overs are removed: this user's own plain files of the exact pattern that no running
// save holds. Everything else in the folder stays.
TEST(SaveWholeFile, CleansOnlyItsOwnStaleTemporaryFiles) {
  TempWorkDir dir;
  const char* stale[] = {"other.csv" SAVE_TEMP_MARK "Ab12Cd", "target.txt" SAVE_TEMP_MARK "zzzzzz"};
  for (const char* name : stale) WriteFile(name, "half");
  const char* kept[] = {"notes.txt.backup", "x" SAVE_TEMP_MARK "abc", "x" SAVE_TEMP_MARK "abcdef.old",
                        "x" SAVE_TEMP_MARK "ab-def", "held.txt" SAVE_TEMP_MARK "Held00"};
  for (const char* name : kept) WriteFile(name, "keep");
  // A save still running in another process holds its file.
  const int held = open("held.txt" SAVE_TEMP_MARK "Held00", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  fs::create_directory("dir" SAVE_TEMP_MARK "Aa00Aa");
  WriteFile("pointed.txt", "keep");
  fs::create_symlink("pointed.txt", "link" SAVE_TEMP_MARK "Qq11Qq");
  std::set<std::string> keptNames(std::begin(kept), std::end(kept));
  keptNames.insert({"dir" SAVE_TEMP_MARK "Aa00Aa", "pointed.txt", "link" SAVE_TEMP_MARK "Qq11Qq", "target.txt"});
  if (geteuid() == 0) {  // another user's left-over is theirs to remove
    const char* theirs = "theirs.txt" SAVE_TEMP_MARK "Bb22Bb";
    WriteFile(theirs, "keep");
    ASSERT_EQ(chown(theirs, 65534, 65534), 0);
    keptNames.insert(theirs);
  }

  std::string reason;
  ASSERT_EQ(SaveWholeFile("target.txt", "new\n", &reason), 1) << reason;
  close(held);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, keptNames);
  EXPECT_EQ(ReadFile("pointed.txt"), "keep");
}
