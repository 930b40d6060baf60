// kt9m-cli's commands for several instruments on one line: survey (the identification read at
// each device ID of a range) and provision (one parameter file to many, each keeping its own link),
// through the same engines as the configurator's Tools menu.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "globals.h"
#include "param_diff.h"
#include "param_file.h"
#include "param_file_menu.h"
#include "provision.h"
#include "survey.h"

namespace {

// Each text holds the English and the Traditional Chinese wording, for lang 0 and 1. Where a text
// is a format, one snprintf call serves both wordings, so both must keep the same conversions in
// the same order: here the line text, then the first and last ID.
constexpr Lang_text kSurveyTitle{{"Instruments on %s, device IDs %d to %d:", "%s 上的儀器，裝置位址 %d 至 %d："}};
constexpr Lang_text kNoneFound{{"No instrument answered.", "沒有儀器回應。"}};
// Column headings in the order Cli_survey fills each row: ID, model, firmware, response time.
constexpr Lang_text kSurveyColumns[] = {{{"ID", "位址"}}, {{"model", "型號"}}, {{"firmware", "韌體"}},
                                        {{"response", "回應時間"}}};
constexpr Lang_text kSurveyStopped{{"survey stopped at ID %d: %s", "掃描於位址 %d 停止：%s"}};
constexpr Lang_text kProvisionPlan{{"Provisioning %s to %d instruments on %s:", "將 %s 佈建到 %d 台儀器（%s）："}};
constexpr Lang_text kProvisionColumns[] = {{{"ID", "位址"}}, {{"firmware", "韌體"}}, {{"plan", "計畫"}}};
constexpr Lang_text kResultColumns[] = {{{"ID", "位址"}}, {{"firmware", "韌體"}}, {{"result", "結果"}},
                                        {{"as left", "離場時參數"}}};
constexpr Lang_text kAskProvision{{"Write %s to %d instruments on COM%d? [y/N] ", "將 %s 寫入 %d 台儀器（COM%d）？[y/N] "}};
constexpr Lang_text kNothingToWrite{{"Nothing to write: every instrument already holds the file or cannot be read.",
                                     "無需寫入：每台儀器都已保存此檔案的設定或無法讀取。"}};
constexpr Lang_text kNotWritten{{"Not written: nothing was sent to the instruments.", "未寫入：沒有送出任何資料到儀器。"}};
constexpr Lang_text kProvisionStopped{{"stopped: the instruments not done yet were left as they were",
                                       "已停止：尚未處理的儀器維持原狀"}};

// The first %s takes the whole --ids text and the second the comma-separated part that was
// refused.
constexpr Lang_text kBadIds{{"--ids %s: \"%s\" is not a device ID from 1 to 247 or a range of them (1-247)",
                              "--ids %s：「%s」不是 1 至 247 的裝置位址或其範圍（1-247）"}};
constexpr Lang_text kNoIds{{"--ids: no device ID given", "--ids：沒有指定裝置位址"}};
constexpr Lang_text kOneRange{{"--ids %s: a survey takes one range of device IDs (1-247)",
                               "--ids %s：掃描只接受一個裝置位址範圍（1-247）"}};
// Takes the ID being asked, then how many IDs have been asked so far, then the total.
constexpr Lang_text kSurveyProgress{{"survey ID %d (%d/%d)", "掃描位址 %d（%d/%d）"}};
constexpr Lang_text kLearning{{"survey: learning the line's time-out at ID %d", "掃描：於位址 %d 學習線路的逾時"}};
constexpr Lang_text kReadingId{{"read ID %d", "讀取位址 %d"}};
constexpr Lang_text kWritingId{{"write ID %d", "寫入位址 %d"}};

// Strips spaces and tabs at both ends; text that is all blanks gives "", so "  7 " becomes "7".
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "1-247", "7", "1,2,7", "1-5,9": the device IDs named, in the order given; false with the reason.
bool Parse_ids(const std::string& text, std::vector<int>* ids, std::string* why) {
  // Takes one comma-separated part per pass, so "1-5,9" gives 1, 2, 3, 4, 5, 9. Repeated IDs are
  // kept and not merged. A trailing comma just ends the loop. An empty part, as in ",1", is
  // refused. Empty text never enters the loop and ends with kNoIds.
  std::string rest = text;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string part = Trimmed(rest.substr(0, comma));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    const size_t dash = part.find('-');
    char* end = nullptr;
    // strtol stops at the first character that is not a digit, so for "5-9" it reads 5 and leaves
    // end at the dash. A part with no leading number leaves end at the start and is refused.
    const long first = std::strtol(part.c_str(), &end, 10);
    long last = first;
    bool ok = !part.empty() && end != part.c_str();
    if (ok && dash != std::string::npos) {
      // The first number must end exactly at the dash. "-5" parses as -5 with end past the dash,
      // so it fails here, and so does "5x-9".
      ok = end == part.c_str() + dash;
      const char* tail = part.c_str() + dash + 1;
      last = std::strtol(tail, &end, 10);
      ok = ok && end != tail;
    }
    // Any text left after the last number, as in "7a", is refused. The bounds and first <= last
    // refuse "0", "300" and reversed ranges such as "9-5". A single ID has last == first, so it
    // meets both bounds.
    ok = ok && *end == '\0' && first >= SURVEY_ID_FIRST && last <= SURVEY_ID_LAST && first <= last;
    if (!ok) {
      char message[400];
      std::snprintf(message, sizeof message, Cli_say(kBadIds), text.c_str(), part.c_str());
      *why = message;
      return false;
    }
    // IDs are appended in the order given. A range adds every ID from first to last.
    for (long id = first; id <= last; id++) ids->push_back(static_cast<int>(id));
  }
  if (ids->empty()) {
    *why = Cli_say(kNoIds);
    return false;
  }
  return true;
}

// Seconds shown as milliseconds with one decimal: 0.0234 gives "23.4 ms".
std::string Ms(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000.0);
  return text;
}

// Hex with at least two digits after "V": 0x12 gives "V12". A negative code, used for an unknown
// firmware, prints "-".
std::string Fw(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "V%02X", code);
  return code >= 0 ? text : "-";
}

// Widths count UTF-8 code points, skipping continuation bytes (10xxxxxx), so Chinese headings are
// counted per character, not per byte. Rows may have different lengths; widths grows to the
// longest row.
void Print_rows(const std::vector<std::vector<std::string>>& rows, FILE* out = stdout) {
  std::vector<std::size_t> widths;
  const auto width = [](const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
  };
  for (const auto& row : rows)
    for (std::size_t k = 0; k < row.size(); k++) {
      if (widths.size() <= k) widths.push_back(0);
      widths[k] = std::max(widths[k], width(row[k]));
    }
  for (const auto& row : rows) {
    std::string line = " ";
    for (std::size_t k = 0; k < row.size(); k++) {
      line += " " + row[k];
      // The padding plus the space added before the next cell leaves at least two spaces between
      // columns. The last cell is not padded, so lines have no trailing blanks.
      if (k + 1 < row.size()) line += std::string(widths[k] - width(row[k]) + 1, ' ');
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

// Maps a state number to its JSON key by position in kKeys; any number outside the table gives
// "unknown".
const char* State_key(int state) {
  static constexpr const char* kKeys[] = {"waiting", "cannot_read", "ready",  "equal",  "verified",
                                          "not_kept", "unverified", "failed", "stopped"};
  return state >= 0 && state < static_cast<int>(sizeof kKeys / sizeof kKeys[0]) ? kKeys[state] : "unknown";
}

}  // namespace

int Cli_survey(const Cli_options& o) {
  std::vector<int> ids;
  std::string why;
  // With no --ids the whole range "1-247" is surveyed.
  if (!Parse_ids(o.ids.empty() ? "1-247" : o.ids, &ids, &why)) {
    Cli_error(why);
    return CLI_USAGE;
  }
  const int first = ids.front(), last = ids.back();
  // Only one range is accepted: the count must equal last - first + 1. "1-5,9" gives 6 IDs against
  // 9 and is refused, and so is "3,2,1" (3 against -1). "1,2,3" passes.
  if (static_cast<int>(ids.size()) != last - first + 1) {
    char text[300];
    std::snprintf(text, sizeof text, Cli_say(kOneRange), o.ids.c_str());
    Cli_error(text);
    return CLI_USAGE;
  }
  // The device ID the link names has answered on this line before: the time-out is learnt there.
  const int known = o.port.empty() || o.id != 0 ? gvID : 0;
  if (!Survey_begin(gvCOM, first, last, known, &why)) {
    Cli_error(why);
    return CLI_USAGE;
  }
  // The stop signal is checked before every step, and the progress line is written before the
  // step, so it names the ID about to be asked.
  while (true) {
    if (Cli_stop_signal() != 0) {
      Survey_stop();
      break;
    }
    int asked = 0, total = 0;
    Survey_progress(&asked, &total);
    char text[80];
    if (Survey_learning()) {
      std::snprintf(text, sizeof text, Cli_say(kLearning), Survey_asking());
    } else {
      std::snprintf(text, sizeof text, Cli_say(kSurveyProgress), Survey_asking(), asked, total);
    }
    Cli_progress(text);
    if (!Survey_step()) break;
  }
  Cli_progress_done();
  int port = 0;
  const std::vector<Survey_found>& found = Survey_last(&port);
  // A stop signal overrides the survey's own end kind with 1, which reports as "stopped".
  const bool stopped = Cli_stop_signal() != 0;
  const int kind = stopped ? 1 : Survey_end_kind();
  const std::string reason = Survey_end_reason();
  int asked = 0, total = 0;
  Survey_progress(&asked, &total);

  if (o.json) {
    nlohmann::json list = nlohmann::json::array();
    // JSON model text always uses language 0, so the document reads the same whatever --lang is;
    // the table uses gvLang.
    for (const Survey_found& f : found)
      list.push_back({{"id", f.id}, {"kt9m", f.kt9m != 0}, {"model", Survey_model_text(f, 0)},
                      {"hardware", f.hw >= 0 ? nlohmann::json(f.hw) : nlohmann::json(nullptr)},
                      {"firmware", f.fw >= 0 ? nlohmann::json(f.fw) : nlohmann::json(nullptr)},
                      {"response_ms", f.seconds * 1000.0}});
    // Indexed by the end kind; any kind outside 0 to 2 is reported as "failed".
    static constexpr const char* kEnds[] = {"done", "stopped", "failed"};
    Cli_print_json({{"command", "survey"},
                    {"port", gvCOM},
                    {"line", Cli_line_text()},
                    {"first", first},
                    {"last", last},
                    {"asked", asked},
                    {"end", kEnds[kind >= 0 && kind <= 2 ? kind : 2]},
                    {"reason", reason},
                    {"instruments", list}},
                   false);
  } else {
    char title[300];
    std::snprintf(title, sizeof title, Cli_say(kSurveyTitle), Cli_line_text().c_str(), first, last);
    std::printf("%s\n", title);
    if (found.empty()) {
      std::printf("%s\n", Cli_say(kNoneFound));
    } else {
      std::vector<std::vector<std::string>> rows;
      rows.push_back({Cli_say(kSurveyColumns[0]), Cli_say(kSurveyColumns[1]), Cli_say(kSurveyColumns[2]),
                      Cli_say(kSurveyColumns[3])});
      for (const Survey_found& f : found)
        rows.push_back({std::to_string(f.id), Survey_model_text(f, gvLang), Fw(f.fw), Ms(f.seconds)});
      Print_rows(rows);
    }
    std::fflush(stdout);
  }
  // A stop takes precedence over the other outcomes. Kind 2 reports first + asked as the stopping
  // ID: with first 1 and 4 asked, that is ID 5.
  if (stopped) return Cli_stopped_exit();
  if (kind == 2) {
    char text[600];
    std::snprintf(text, sizeof text, Cli_say(kSurveyStopped), first + asked, reason.c_str());
    Cli_error(text);
    return CLI_LINK;
  }
  return CLI_DONE;
}

int Cli_provision(const Cli_options& o) {
  std::vector<int> ids;
  std::string why;
  // --ids has no default here and need not be one range; empty text fails with kNoIds.
  if (!Parse_ids(o.ids, &ids, &why)) {
    Cli_error(why);
    return CLI_USAGE;
  }
  Param_file file;
  // The answer is set before the pick so the file popup gets the command's FILE. Every popup
  // message met meanwhile goes to standard error.
  Cli_answer_files(o.file);
  std::string picked;
  const int ok = Param_file_pick("kt9m-cli", &file, &picked);
  for (const Cli_popup& p : Cli_take_popups()) Cli_error(p.message);
  if (!ok) return CLI_FILE;

  Provision_run run;
  const std::string name = Param_file_base_name(o.file);
  Provision_begin(&run, file, name, gvCOM, ids);
  // The read phase handles one instrument per pass. Once every instrument is prepared, the
  // progress line shows ID 0.
  while (Cli_stop_signal() == 0) {
    char text[80];
    std::snprintf(text, sizeof text, Cli_say(kReadingId), run.prepared < static_cast<int>(run.instruments.size())
                                                       ? run.instruments[static_cast<std::size_t>(run.prepared)].id
                                                       : 0);
    Cli_progress(text);
    if (!Provision_prepare_next(&run)) break;
  }
  Cli_progress_done();
  // A stop during reading happens before any write, so the message can say nothing was sent.
  if (Cli_stop_signal() != 0) {
    Cli_error(Cli_say(kNotWritten));
    return Cli_stopped_exit();
  }

  // For the person asked; with --json standard output is the document's alone.
  FILE* out = o.json ? stderr : stdout;
  // With both --json and --yes nobody reads the plan, so it is skipped.
  if (!o.json || !o.yes) {
    char title[600];
    std::snprintf(title, sizeof title, Cli_say(kProvisionPlan), name.c_str(), static_cast<int>(run.instruments.size()),
                  Cli_line_text().c_str());
    std::fprintf(out, "%s\n", title);
    std::vector<std::vector<std::string>> rows;
    rows.push_back({Cli_say(kProvisionColumns[0]), Cli_say(kProvisionColumns[1]), Cli_say(kProvisionColumns[2])});
    for (const Provision_instrument& i : run.instruments)
      rows.push_back({std::to_string(i.id), Provision_firmware_text(i), Provision_plan_text(i, gvLang)});
    Print_rows(rows, out);
    std::fflush(out);
  }
  const int toWrite = Provision_to_write(run);
  // Only "y", "Y" or "yes" goes ahead. End of input or any other answer ends with CLI_DIFFERS and
  // writes nothing.
  if (toWrite > 0 && !o.yes) {
    char ask[400];
    std::snprintf(ask, sizeof ask, Cli_say(kAskProvision), name.c_str(), toWrite, gvCOM);
    std::fputs(ask, stderr);
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer) || (answer != "y" && answer != "Y" && answer != "yes")) {
      std::fprintf(out, "%s\n", Cli_say(kNotWritten));
      return CLI_DIFFERS;
    }
  }
  if (toWrite == 0 && !o.json) std::printf("%s\n", Cli_say(kNothingToWrite));

  // One instrument at a time; a stop lets the one in progress finish, as Escape does in the window.
  while (true) {
    if (Cli_stop_signal() != 0) {
      Provision_stop(&run);
      break;
    }
    // A negative index skips the progress line, but Provision_run_next is still called and decides
    // when the loop ends.
    const int next = Provision_next_index(run);
    if (next >= 0) {
      char text[80];
      std::snprintf(text, sizeof text, Cli_say(kWritingId), run.instruments[static_cast<std::size_t>(next)].id);
      Cli_progress(text);
    }
    if (!Provision_run_next(&run)) break;
  }
  Cli_progress_done();

  bool failed = false, notKept = false;
  // An unverified instrument counts as failed only when it carries a reason; one with an empty
  // reason does not.
  for (const Provision_instrument& i : run.instruments) {
    failed = failed || i.state == PROVISION_CANNOT_READ || i.state == PROVISION_FAILED ||
             (i.state == PROVISION_UNVERIFIED && !i.reason[0].empty());
    notKept = notKept || i.state == PROVISION_NOT_KEPT;
  }
  if (o.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const Provision_instrument& i : run.instruments) {
      nlohmann::json kept = nlohmann::json::array();
      // For settings not kept, lists each register whose written value differs from the value the
      // instrument holds, written first.
      if (i.state == PROVISION_NOT_KEPT) {
        for (const Para_difference& d : Para_differences(i.verification.written, i.verification.held))
          kept.push_back({{"address", d.address}, {"name", d.name}, {"written", d.before}, {"instrument", d.after}});
      }
      list.push_back({{"id", i.id},
                      {"hardware", i.hw >= 0 ? nlohmann::json(i.hw) : nlohmann::json(nullptr)},
                      {"firmware", i.fw >= 0 ? nlohmann::json(i.fw) : nlohmann::json(nullptr)},
                      {"state", State_key(i.state)},
                      {"changes", i.changes},
                      {"result", Provision_result_text(i, 0)},
                      {"reason", i.reason[0]},
                      {"not_kept", kept},
                      {"as_found", i.asFound},
                      {"as_left", i.asLeft}});
    }
    Cli_print_json({{"command", "provision"},
                    {"file", o.file},
                    {"port", gvCOM},
                    {"line", Cli_line_text()},
                    {"stopped", run.stopped != 0},
                    {"instruments", list}},
                   false);
  } else {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({Cli_say(kResultColumns[0]), Cli_say(kResultColumns[1]), Cli_say(kResultColumns[2]),
                    Cli_say(kResultColumns[3])});
    for (const Provision_instrument& i : run.instruments)
      rows.push_back({std::to_string(i.id), Provision_firmware_text(i), Provision_result_text(i, gvLang),
                      i.asLeft.empty() ? "-" : i.asLeft});
    Print_rows(rows);
    std::fflush(stdout);
  }
  // Exit order: a stop first, then any failure (CLI_LINK), then settings not kept (CLI_DIFFERS),
  // else CLI_DONE.
  if (run.stopped) {
    Cli_error(Cli_say(kProvisionStopped));
    return Cli_stopped_exit();
  }
  if (failed) return CLI_LINK;
  return notKept ? CLI_DIFFERS : CLI_DONE;
}
