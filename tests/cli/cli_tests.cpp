// kt9m-cli as a user runs it: a child process without a display variable, the simulator on a
// pseudo-terminal in this process, and the configurator run in-process for the same work.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "commissioning.h"
#include "coms_information.h"
#include "param_diff.h"
#include "param_file.h"
#include "read_all.h"
#include "param_files_fixture.h"

extern char** environ;

namespace cli_test {
namespace {

using namespace param_files_test;
using nlohmann::json;

constexpr auto kRunLimit = std::chrono::seconds(60);

struct CliRun {
  int status = -1;  // exit status, 128 + signal when killed
  std::string out, err;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

// The program in its own process, as from a shell: no display variable, English unless the case
// names a language, standard input from /dev/null or from a terminal of the test's own.
class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, int stdinFd) {
    const std::vector<std::string> drop = {"DISPLAY=", "WAYLAND_DISPLAY=", "LANG=", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="};
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      bool dropped = false;
      for (const std::string& d : drop) dropped = dropped || std::strncmp(*e, d.c_str(), d.size()) == 0;
      if (!dropped) environment.emplace_back(*e);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<std::string> argv = {"./KT9M_Cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : environment) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, "cli_stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "cli_stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) pid_ = -1;
    if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~CliProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
  }
  void Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
  }
  CliRun Finish() {
    CliRun run;
    pollfd ended{pidfd_, POLLIN, 0};
    if (pid_ > 0 && pidfd_ >= 0 && poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(kRunLimit).count())) == 1) {
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.out = ReadFile("cli_stdout.txt");
    run.err = ReadFile("cli_stderr.txt");
    return run;
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
};

// A request as the instrument heard it: function, first register, count or value.
using Heard = std::tuple<int, int, int>;

class CliTest : public ParamFiles {
 protected:
  void SetUp() override {
    ParamFiles::SetUp();
    // Installed as the package installs it: the program in bin/ with the panel files in ../ui.
    fs::copy_file(KT9M_CLI_PROGRAM, session().folder() / "bin" / "KT9M_Cli");
  }

  CliRun Cli(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, int stdinFd = -1) {
    CliProcess child(args, env, stdinFd);
    return child.Finish();
  }

  std::vector<Heard> Requests() {
    std::vector<Heard> out;
    for (const sim::LoggedRequest& e : log().Entries())
      out.emplace_back(e.request ? e.request->function : -1, e.request ? e.request->address : -1,
                       e.request ? e.request->value : -1);
    return out;
  }

  // What the instrument holds now as a parameter file, with some settings changed (as each
  // register means it).
  std::string InstrumentFile(const std::map<int, int>& changes = {}, int id = 0) {
    // The shown column names ring positions as the pages label them.
    if (gvPanel == 0) LoadMainPanel();
    sim::Instrument& source = id != 0 ? session().instrument(id) : instrument();
    Param_file file;
    file.hardware = 0x61;
    file.firmware = 5;
    file.saved = "2026-01-01T00:00:00";
    file.origin = "instrument COM200, ID 1";
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
      const int address = Write_all_setting_at(i).address;
      file.values[i] = Para_value_of_register(address, source.Read(static_cast<uint16_t>(address)));
      if (auto c = changes.find(address); c != changes.end()) file.values[i] = c->second;
    }
    return Param_file_text(file);
  }

  static std::vector<int> FileValues(const std::string& path) {
    Param_file file;
    std::string reason;
    EXPECT_TRUE(Param_file_parse(ReadFile(path), &file, &reason)) << path << ": " << reason;
    return std::vector<int>(file.values, file.values + WRITE_ALL_ENTRIES);
  }
  std::vector<int> Held() {
    std::vector<int> out;
    for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
      const int address = Write_all_setting_at(i).address;
      out.push_back(Para_value_of_register(address, instrument().Read(static_cast<uint16_t>(address))));
    }
    return out;
  }
};

constexpr int kPvOffset1 = 0x0006;  // CH 1 PV offset, one decimal at the default decimal point

// The whole round: a read saved to a file, a change behind the program's back that compare lists
// alone, and a write of the first file that restores it and verifies, each asking the instrument
// exactly what the configurator asks for the same work.
TEST_F(CliTest, ReadCompareAndWriteFindAndUndoAChangeWithTheConfiguratorsRequests) {
  log().Clear();
  const CliRun read = Cli({"read", "-o", "first.kt9m"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.err, "") << "nothing but errors on a standard error that is no terminal";
  const std::vector<Heard> cliRead = Requests();
  const std::vector<int> before = Held();
  EXPECT_EQ(FileValues("first.kt9m"), before);
  EXPECT_TRUE(fs::exists(READ_ALL_REPORT));

  instrument().Poke(kPvOffset1, 15);
  const CliRun text = Cli({"compare", "first.kt9m"});
  EXPECT_EQ(text.status, 1) << text.err;
  std::vector<std::string> rows;
  for (const std::string& line : Lines(text.out))
    if (line.find("0x") != std::string::npos) rows.push_back(line);
  ASSERT_EQ(rows.size(), 1u) << text.out;
  EXPECT_NE(rows[0].find("CH 1 PV offset"), std::string::npos) << rows[0];
  EXPECT_NE(rows[0].find("1.5"), std::string::npos) << rows[0];
  EXPECT_EQ(text.out.rfind("1 setting differs between ", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("first.kt9m and the instrument (ID 1 on COM"), std::string::npos) << text.out;
  const CliRun asJson = Cli({"--json", "compare", "first.kt9m"});
  EXPECT_EQ(asJson.status, 1);
  const json doc = json::parse(asJson.out);
  ASSERT_EQ(doc["differences"].size(), 1u) << asJson.out;
  EXPECT_EQ(doc["differences"][0]["address"], kPvOffset1);
  EXPECT_EQ(doc["differences"][0]["instrument"], "1.5 °C");
  EXPECT_EQ(doc["equal"], false);

  log().Clear();
  const CliRun write = Cli({"write", "first.kt9m", "--yes"});
  EXPECT_EQ(write.status, 0) << write.out << write.err;
  EXPECT_NE(write.out.find("Write all OK, verified"), std::string::npos) << write.out;
  EXPECT_EQ(Held(), before);
  const std::vector<Heard> cliWrite = Requests();
  EXPECT_EQ(log().Matching(6).size(), static_cast<size_t>(WRITE_ALL_ENTRIES));
  const CliRun again = Cli({"compare", "first.kt9m"});
  EXPECT_EQ(again.status, 0) << again.out << again.err;

  // The configurator's start (its read all) and its write all of the same file after the same change.
  instrument().Poke(kPvOffset1, 15);
  std::vector<Heard> configuratorRead, configuratorWrite;
  log().Clear();
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    configuratorRead = Requests();
    Pick(d, MENU_LOAD_SETTINGS, FilePath("bin/first.kt9m"));
    d.answerQuestions(true);
    d.press(gvPanel, kWriteAllBtn);
    Tick(d);
    EXPECT_EQ(Status(), "Write all OK, verified");
    configuratorWrite = Requests();
    d.quit(0);
  });
  EXPECT_EQ(cliRead, configuratorRead);
  EXPECT_EQ(cliWrite, configuratorWrite);
}

// Off a terminal nobody can answer the question: nothing at all goes to the instrument.
TEST_F(CliTest, WriteWithoutYesOffATerminalSendsNothingAndSaysWhy) {
  WriteFile("site.kt9m", InstrumentFile({{kPvOffset1, 15}}));
  log().Clear();
  const CliRun run = Cli({"write", "site.kt9m"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kt9m-cli: not a terminal: add --yes to write without asking\n");
  EXPECT_EQ(log().Size(), 0u);
  EXPECT_EQ(instrument().Read(kPvOffset1), 0);
}

// On a terminal the differences are listed and the question asked; only yes writes.
TEST_F(CliTest, WriteOnATerminalListsTheChangesAndWritesOnlyWhenTheAnswerIsYes) {
  struct Case {
    const char* answer;
    int status;
    size_t writes;
  };
  for (const Case& c : {Case{"n\n", 1, 0}, Case{"\n", 1, 0}, Case{"y\n", 0, WRITE_ALL_ENTRIES}}) {
    SCOPED_TRACE(c.answer);
    instrument().Poke(kPvOffset1, 0);
    WriteFile("site.kt9m", InstrumentFile({{kPvOffset1, 15}}));
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // The answer waits in the terminal's line until the program reads it.
    ASSERT_EQ(write(master, c.answer, std::strlen(c.answer)), static_cast<ssize_t>(std::strlen(c.answer)));
    log().Clear();
    const CliRun run = Cli({"write", "site.kt9m"}, {}, slave);
    close(slave);
    close(master);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find("CH 1 PV offset  0x0006   0.0 °C      1.5 °C"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Write 62 settings to ID 1 on COM200? [y/N]"), std::string::npos) << run.err;
    EXPECT_EQ(log().Matching(6).size(), c.writes);
    EXPECT_EQ(instrument().Read(kPvOffset1), c.writes ? 15 : 0);
  }
}

// A file that moves the instrument to another device ID: write all follows it and, as in KT9M,
// rewrites the link settings file for the next start, unless the line was given with --port for
// this run only; then the file stays as it was and the user is told.
TEST_F(CliTest, AWriteThatMovesTheDeviceIdRewritesTheLinkFileOnlyWhenItNamedTheLine) {
  struct Case {
    std::vector<std::string> args;
    bool rewritten;
  };
  const Case cases[] = {
      {{"--fast", "write", "moved.kt9m", "--yes"}, true},
      {{"--fast", "--port", "COM200", "write", "moved.kt9m", "--yes"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rewritten ? "the link settings file" : "--port");
    instrument().Poke(0x001E, 1);
    WriteLinkFile();
    fs::remove("KT9M_COMs_backup.txt");
    const std::string link = ReadFile(COMS_DAT_FILE);
    WriteFile("moved.kt9m", InstrumentFile({{0x001E, 5}}));
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Write all OK, verified"), std::string::npos) << run.out;
    EXPECT_EQ(instrument().Read(0x001E), 5);
    if (c.rewritten) {
      EXPECT_EQ(ReadFile(COMS_DAT_FILE).substr(0, ReadFile(COMS_DAT_FILE).find('\n')),
                std::to_string(port()) + "\t9600\t0\t8\t1\t5");
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(ReadFile(COMS_DAT_FILE), link);
      EXPECT_FALSE(fs::exists("KT9M_COMs_backup.txt"));
      EXPECT_NE(run.err.find("KT9M_COMs.dat is left as it was: --port names the line for this run only"),
                std::string::npos)
          << run.err;
    }
  }
}

// Three ticks, three lines: the PVs as the monitor formats them, OPEN and ADER by name, and the
// alarm indicators as the instrument's status words set them.
TEST_F(CliTest, MonitorCsvGivesOneLinePerTickWithOpenAndAderNamed) {
  instrument().PinPv(1, 234);
  instrument().PinPv(2, -50);
  instrument().PinPv(4, 9999);
  instrument().SetSpecial(3, sim::Special::kOpen);
  instrument().SetSpecial(5, sim::Special::kAder);
  const CliRun run = Cli({"--fast", "monitor", "--count", "3", "--csv", "--interval", "0.2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0],
            "time,ch1,ch2,ch3,ch4,ch5,al1_out,al2_out,ch1_al1,ch2_al1,ch3_al1,ch4_al1,ch5_al1,ch1_al2,ch2_al2,"
            "ch3_al2,ch4_al2,ch5_al2,status,reason");
  const int word0 = instrument().Read(0x1005), word1 = instrument().Read(0x1006);
  std::vector<std::string> alarms = {std::to_string(word0 & 1), std::to_string((word0 >> 1) & 1)};
  for (int bit = 0; bit < 10; bit++) alarms.push_back(std::to_string((word1 >> bit) & 1));
  EXPECT_NE(word1 & 0x3FF, 0) << "some indicator must be on for the check to mean anything";
  for (size_t n = 1; n < lines.size(); n++) {
    SCOPED_TRACE(lines[n]);
    const std::vector<std::string> f = Fields(lines[n]);
    ASSERT_EQ(f.size(), 20u);
    EXPECT_EQ(std::vector<std::string>(f.begin() + 1, f.begin() + 6),
              (std::vector<std::string>{"23.4", "-5.0", "OPEN", "999.9", "ADER"}));
    EXPECT_EQ(std::vector<std::string>(f.begin() + 6, f.begin() + 18), alarms);
    EXPECT_EQ(f[18], "ok");
  }
}

// --record writes the configurator's hourly PV record files, one line per tick, beside bin/.
TEST_F(CliTest, MonitorRecordWritesThePvRecordFilesOfTheConfigurator) {
  instrument().PinPv(1, 234);
  const CliRun run = Cli({"--fast", "monitor", "--count", "2", "--interval", "0.2", "--record"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  ASSERT_TRUE(fs::is_directory("../Record"));
  for (const auto& entry : fs::directory_iterator("../Record")) {
    EXPECT_EQ(entry.path().filename().string().rfind("PV_", 0), 0u) << entry.path();
    for (const std::string& line : Lines(ReadFile(entry.path()))) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 3u) << "the title and two ticks";
  EXPECT_EQ(lines[0], "TIME\tPV 1\tPV 2\tPV 3\tPV 4\tPV 5\t");
  for (size_t n = 1; n < lines.size(); n++) EXPECT_NE(lines[n].find("\t23.4\t"), std::string::npos) << lines[n];
  EXPECT_FALSE(fs::exists("../ADC Record"));
}

// Every exit status of the table, each shown by a case of its own on a fresh instrument.
struct ExitCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(CliTest&)> prepare;
  int status;
  const char* said;  // on standard error
  std::vector<std::string> env = {};
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class CliExit : public CliTest, public ::testing::WithParamInterface<ExitCase> {
 public:
  using CliTest::InstrumentFile;
};

TEST_P(CliExit, EndsWithItsStatusAndSaysWhy) {
  const ExitCase& c = GetParam();
  if (c.prepare) c.prepare(*this);
  const CliRun run = Cli(c.args, c.env);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  if (c.status != 0) {
    EXPECT_EQ(log().Matching(6).size(), 0u) << "a failed command writes nothing";
  }
}

const ExitCase kExitCases[] = {
    {"identified", {"identify"}, nullptr, 0, ""},
    {"equal", {"compare", "site.kt9m"}, [](CliTest& t) { WriteFile("site.kt9m", static_cast<CliExit&>(t).InstrumentFile()); }, 0, ""},
    {"differs",
     {"compare", "site.kt9m"},
     [](CliTest& t) { WriteFile("site.kt9m", static_cast<CliExit&>(t).InstrumentFile({{kPvOffset1, 15}})); },
     1,
     ""},
    {"unknown_command", {"frobnicate"}, nullptr, 2, "unknown command frobnicate"},
    {"option_of_another_command", {"identify", "--yes"}, nullptr, 2, "identify does not take --yes"},
    {"broadcast_id", {"--id", "0", "identify"}, nullptr, 2, "--id 0: not a device ID from 1 to 247"},
    {"provision_without_ids", {"provision", "site.kt9m", "--yes"}, nullptr, 2, "provision needs the instruments: --ids"},
    {"write_off_a_terminal", {"write", "site.kt9m"}, nullptr, 2, "not a terminal: add --yes to write without asking"},
    {"no_reply", {"--id", "9", "identify"}, nullptr, 3, "no identification: "},
    {"no_reply_to_read_all", {"--id", "9", "read"}, nullptr, 3, "Read all Error"},
    {"port_does_not_open", {"--port", "/dev/kt9m-no-such-port", "identify"}, nullptr, 3, "Open COM port NG:-2"},
    {"refused_file_line",
     {"compare", "site.kt9m"},
     [](CliTest& t) {
       std::string text = static_cast<CliExit&>(t).InstrumentFile();
       const std::string scanTime = "0x001D\t2\t2\t";
       text.replace(text.find(scanTime), scanTime.size(), "0x001D\t2\tbanana\t");
       WriteFile("site.kt9m", text);
     },
     4,
     "\nline 9: shown value \"banana\" of 0x001D"},
    {"missing_file", {"write", "absent.kt9m", "--yes"}, nullptr, 4, "absent.kt9m"},
    {"no_link_file", {"identify"}, [](CliTest&) { fs::remove(COMS_DAT_FILE); }, 4, "-1: Can`t find KT9M_COMs.dat"},
    {"damaged_link_file", {"identify"}, [](CliTest&) { WriteFile(COMS_DAT_FILE, "200\t9601\t0\t8\t1\t1\n"); }, 4,
     "baud rate 9601"},
    {"chinese_from_the_environment", {"write", "site.kt9m"}, nullptr, 2, "不是終端機", {"LANG=zh_TW.UTF-8"}},
    {"chinese_asked", {"--lang", "zh", "--id", "9", "identify"}, nullptr, 3, "無法識別儀器"},
    {"chinese_usage", {"--lang", "zh", "frobnicate"}, nullptr, 2, "未知的命令 frobnicate"},
};
INSTANTIATE_TEST_SUITE_P(Table, CliExit, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// The documented fields of each command's JSON document, and JSON lines from the monitor.
TEST_F(CliTest, JsonOutputParsesAndHoldsTheDocumentedFields) {
  WriteFile("site.kt9m", InstrumentFile({{kPvOffset1, 15}}));
  const std::vector<std::string> link = {"port", "line", "id", "hardware", "firmware"};
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {{"--json", "identify"}, 0, {"command", "kt9m", "model"}},
      {{"--json", "read"}, 0, {"command", "file", "as_found", "saved", "origin", "settings", "parameter_file"}},
      {{"--json", "compare", "site.kt9m"}, 1, {"command", "file", "equal", "differences"}},
      {{"--json", "write", "site.kt9m", "--yes"},
       0,
       {"command", "file", "written", "writes", "status", "differences", "verification", "as_found", "as_left"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, "");
    const json doc = json::parse(run.out);
    for (const std::string& f : c.fields) EXPECT_TRUE(doc.contains(f)) << f;
    for (const std::string& f : link) EXPECT_TRUE(doc.contains(f)) << f;
    EXPECT_EQ(doc["command"], c.args[1]);
    EXPECT_EQ(doc["port"], port());
    if (doc.contains("settings")) {
      ASSERT_EQ(doc["settings"].size(), static_cast<size_t>(WRITE_ALL_ENTRIES));
      for (const char* f : {"address", "name", "value", "shown"}) EXPECT_TRUE(doc["settings"][0].contains(f)) << f;
      Param_file file;
      std::string reason;
      EXPECT_TRUE(Param_file_parse(doc["parameter_file"].get<std::string>(), &file, &reason)) << reason;
      EXPECT_EQ(std::vector<int>(file.values, file.values + WRITE_ALL_ENTRIES), Held());
      EXPECT_EQ(doc["settings"][0]["value"], file.values[0]);
    }
    if (c.args[1] == "write") {
      EXPECT_EQ(doc["written"], true);
      EXPECT_EQ(doc["writes"], WRITE_ALL_ENTRIES);
      EXPECT_EQ(doc["verification"]["state"], "verified");
      EXPECT_TRUE(doc["verification"]["not_kept"].empty());
      ASSERT_EQ(doc["differences"].size(), 1u);
      for (const char* f : {"address", "name", "instrument", "file"}) EXPECT_TRUE(doc["differences"][0].contains(f)) << f;
      EXPECT_TRUE(fs::exists(doc["as_left"].get<std::string>()));
    }
  }
  const CliRun monitor = Cli({"--json", "--fast", "monitor", "--count", "2", "--interval", "0.2"});
  EXPECT_EQ(monitor.status, 0) << monitor.err;
  const std::vector<std::string> lines = Lines(monitor.out);
  ASSERT_EQ(lines.size(), 2u) << monitor.out;
  for (const std::string& line : lines) {
    const json tick = json::parse(line);
    for (const char* f : {"time", "tick", "status", "reason", "pv", "alarms"}) EXPECT_TRUE(tick.contains(f)) << f;
    ASSERT_EQ(tick["pv"].size(), 5u);
    for (const char* f : {"channel", "text", "value", "unit", "state"}) EXPECT_TRUE(tick["pv"][0].contains(f)) << f;
    EXPECT_EQ(tick["alarms"].size(), 12u);
    EXPECT_EQ(tick["status"], "ok");
  }
}

// Ctrl-C while reading: the program stops between two requests and the file named with -o is
// either absent or holds what it held before, never a part of a new one.
TEST_F(CliTest, CtrlCDuringReadLeavesNoHalfWrittenFile) {
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "an older file" : "no file");
    fs::remove("out.kt9m");
    const std::string previous = InstrumentFile({{kPvOffset1, 15}});
    if (old) WriteFile("out.kt9m", previous);
    log().Clear();
    CliProcess child({"read", "-o", "out.kt9m"}, {}, -1);
    ASSERT_TRUE(log().WaitForCount(4, std::chrono::seconds(20)));
    child.Signal(SIGINT);
    const CliRun run = child.Finish();
    EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
    EXPECT_NE(run.err.find("stopped: nothing written"), std::string::npos) << run.err;
    EXPECT_LT(log().Size(), 17u) << "read all went on after the stop";
    EXPECT_EQ(fs::exists("out.kt9m"), old);
    if (old) {
      EXPECT_EQ(ReadFile("out.kt9m"), previous);
    }
    for (const auto& entry : fs::directory_iterator("."))
      EXPECT_EQ(entry.path().filename().string().find("out.kt9m."), std::string::npos) << entry.path();
  }
}

// A device path or an address given with --port reaches the instrument under a number of this
// run only; the user's Com_Map.txt is not written for it.
TEST_F(CliTest, PortGivenAsAnAddressOrAPathIsUsedWithoutTouchingComMap) {
  const uint16_t tcp = session().simulator().ListenRtuOverTcp();
  ASSERT_NE(tcp, 0);
  const std::string device = session().device();
  const std::string url = "rtu-over-tcp://127.0.0.1:" + std::to_string(tcp);
  for (const std::string& given : {url, device}) {
    SCOPED_TRACE(given);
    // Without the map's line the path has no number of its own.
    if (given == device) fs::remove("Com_Map.txt");
    const bool mapped = fs::exists("Com_Map.txt");
    const std::string map = mapped ? ReadFile("Com_Map.txt") : "";
    const CliRun run = Cli({"--json", "--port", given, "identify"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["model"], "KT9M");
    EXPECT_NE(doc["line"].get<std::string>().find(given), std::string::npos) << doc["line"];
    EXPECT_EQ(fs::exists("Com_Map.txt"), mapped);
    if (mapped) {
      EXPECT_EQ(ReadFile("Com_Map.txt"), map);
    }
  }
}

// Several instruments on one line: a KT9M at 1 and 7, another model at 2.
class CliBus : public CliTest {
 protected:
  kt9m_test::SessionOptions Options() override {
    kt9m_test::SessionOptions o;
    for (const auto& [id, hardware, firmware] : {std::tuple{1, 0x61, 5}, std::tuple{2, 0x62, 3}, std::tuple{7, 0x61, 9}}) {
      sim::Config c = kt9m_test::DefaultConfig();
      c.link.id = id;
      c.hardware = hardware;
      c.firmware = firmware;
      o.bus.push_back(c);
    }
    return o;
  }
  std::vector<Heard> WritesTo(int id) {
    std::vector<Heard> out;
    for (const sim::LoggedRequest& e : log().Matching(6))
      if (e.request->id == id) out.emplace_back(6, e.request->address, e.request->value);
    return out;
  }
};

// The survey of the whole range finds exactly the instruments on the line, with only
// identification reads, never a write and never the broadcast address.
TEST_F(CliBus, SurveyFindsExactlyTheInstrumentsOnTheLineWithReadsOnly) {
  log().Clear();
  const CliRun run = Cli({"--fast", "--json", "survey"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const json doc = json::parse(run.out);
  EXPECT_EQ(doc["end"], "done");
  EXPECT_EQ(doc["first"], 1);
  EXPECT_EQ(doc["last"], 247);
  std::vector<std::tuple<int, bool, int, int>> found;
  for (const json& i : doc["instruments"]) {
    for (const char* f : {"id", "kt9m", "model", "hardware", "firmware", "response_ms"}) EXPECT_TRUE(i.contains(f)) << f;
    found.emplace_back(i["id"], i["kt9m"], i["hardware"], i["firmware"]);
  }
  EXPECT_EQ(found, (std::vector<std::tuple<int, bool, int, int>>{{1, true, 0x61, 5}, {2, false, 0x62, 3}, {7, true, 0x61, 9}}));
  // The simulator logs a request nobody answers once the line has been silent after it: the last
  // IDs' may come in after the program ended. Three learning reads of the link's ID 1, then 1 to 247.
  EXPECT_TRUE(log().WaitForCount(3 + 247, std::chrono::seconds(5))) << log().Size();
  std::vector<bool> asked(248, false);
  for (const sim::LoggedRequest& e : log().Entries()) {
    ASSERT_TRUE(e.request.has_value());
    EXPECT_EQ(e.request->function, 3);
    EXPECT_EQ(e.request->address, 0x1F00);
    EXPECT_EQ(e.request->value, 1);
    ASSERT_GE(e.request->id, 1);
    ASSERT_LE(e.request->id, 247);
    asked[e.request->id] = true;
  }
  EXPECT_EQ(std::count(asked.begin() + 1, asked.end(), true), 247);

  const CliRun text = Cli({"--fast", "survey", "--ids", "1-10"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("  2   other instrument, hardware code 0x62  V03"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  7   KT9M"), std::string::npos) << text.out;
  EXPECT_EQ(Cli({"survey", "--ids", "0-5"}).status, 2) << "the broadcast address is never asked";
}

// Provisioning through the command: each instrument gets the file's settings with its own link,
// a clamped register is "not kept", an ID nobody answers fails with its reason without stopping
// the others, and a second run writes only to the ones that differ.
TEST_F(CliBus, ProvisionGivesEachTheFileWithItsOwnLinkAndASecondRunSkipsTheEqualOnes) {
  // The site's own link (ID 9, 38400 8E1) must reach no instrument of the line.
  WriteFile("site.kt9m", InstrumentFile({{kPvOffset1, 15}, {0x001E, 9}, {0x001F, 3}, {0x0020, 3}}, 1));
  session().instrument(7).Clamp(kPvOffset1, 0, 10);

  log().Clear();
  const CliRun refused = Cli({"provision", "site.kt9m", "--ids", "1,7"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("not a terminal: add --yes to write without asking"), std::string::npos) << refused.err;
  EXPECT_EQ(log().Size(), 0u);

  struct Step {
    const char* ids;
    int status;
    std::map<int, std::string> states;
    size_t writesTo1, writesTo7;
  };
  const Step steps[] = {
      {"1,7,9", 3, {{1, "verified"}, {7, "not_kept"}, {9, "cannot_read"}}, WRITE_ALL_ENTRIES, WRITE_ALL_ENTRIES},
      {"1,7", 1, {{1, "equal"}, {7, "not_kept"}}, 0, WRITE_ALL_ENTRIES},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.ids);
    log().Clear();
    const CliRun run = Cli({"--fast", "--json", "provision", "site.kt9m", "--ids", step.ids, "--yes"});
    EXPECT_EQ(run.status, step.status) << run.out << run.err;
    const json doc = json::parse(run.out);
    std::map<int, std::string> states;
    for (const json& i : doc["instruments"]) {
      states[i["id"]] = i["state"];
      for (const char* f : {"hardware", "firmware", "changes", "result", "reason", "not_kept", "as_found", "as_left"})
        EXPECT_TRUE(i.contains(f)) << f;
      if (i["state"] == "not_kept") {
        ASSERT_EQ(i["not_kept"].size(), 1u);
        EXPECT_EQ(i["not_kept"][0]["address"], kPvOffset1);
      }
      if (i["state"] == "cannot_read") {
        EXPECT_FALSE(i["reason"].get<std::string>().empty());
      }
    }
    EXPECT_EQ(states, step.states);
    EXPECT_EQ(WritesTo(1).size(), step.writesTo1);
    EXPECT_EQ(WritesTo(7).size(), step.writesTo7);
    EXPECT_TRUE(log().Matching(6, 0).empty());
    for (const int id : {1, 7}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(session().instrument(id).Read(0x001E), id);
      EXPECT_EQ(session().instrument(id).Read(0x001F), 0);
      EXPECT_EQ(session().instrument(id).Read(0x0020), 0);
    }
    EXPECT_EQ(session().instrument(1).Read(kPvOffset1), 15);
    EXPECT_EQ(session().instrument(7).Read(kPvOffset1), 10);
  }
  for (const sim::LoggedRequest& e : log().Matching(6)) EXPECT_NE(e.request->id, 0) << "never the broadcast";
}

}  // namespace
}  // namespace cli_test
