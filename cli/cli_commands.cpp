// kt9m-cli's commands on one instrument: identify, read, compare, write. Each runs the
// configurator's own code on its headless panel, as its menus and buttons do.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "commissioning.h"
#include "coms_information.h"
#include "ctrl_access.h"
#include "fail_reason.h"
#include "globals.h"
#include "handles_kt9m.h"
#include "identification.h"
#include "input_file.h"
#include "link_status.h"
#include "param_diff.h"
#include "param_file.h"
#include "param_file_menu.h"
#include "param_staging.h"
#include "paras_source.h"
#include "read_all.h"
#include "ui.h"
#include "write_all.h"

namespace {

// Main panel: the buttons as start-up and F4/F5 commit them, and the parameter status text.
constexpr int kReadAllButton = 2, kWriteAllButton = 4;
// Logical index of the parameter status control, whose text becomes the error line after a failed
// read all and the status reported after a write all.
constexpr int kParasStatus = 26;  // logical index
// Cli_advance is given this span after each button press. Being a little longer than the timer's
// interval, it lets the pressed work fall due within the advance.
constexpr double kParasTick = 0.12;  // one tick of the parameter timer (interval 0.1 s)

// Filled by Cli_identify in this order: model, hardware code, firmware, line text and device ID.
// The two codes print as two hex digits, so a hardware code of 10 shows as 0x0A.
constexpr Lang_text kIdentified{{"model     %s\nhardware  0x%02X\nfirmware  V%02X\nline      %s\ndevice ID %d\n",
                                 "型號      %s\n硬體代碼  0x%02X\n韌體      V%02X\n連線      %s\n裝置位址  %d\n"}};
// The %s takes Fail_reason_text after Fail_reason_from_link has set it from the link.
constexpr Lang_text kNoIdentification{{"no identification: %s", "無法識別儀器：%s"}};
// Printed when something answered at the device ID but its hardware code is not a KT9M's. Format
// fills it with gvHW and gvID.
constexpr Lang_text kNotKt9m{{"not a KT9M: hardware code 0x%02X answered at ID %d", "不是 KT9M：硬體代碼 0x%02X（位址 %d）"}};
constexpr Lang_text kStopped{{"stopped: nothing written", "已停止：未寫入任何檔案"}};
// The count printed is always WRITE_ALL_ENTRIES, the size of a parameter file, and not a count of
// values that changed.
constexpr Lang_text kSavedTo{{"Read all OK: %d settings saved to %s", "讀取參數完成：%d 個設定已儲存至 %s"}};
constexpr Lang_text kNotSaved{{"Not saved: %s: %s", "儲存失敗：%s：%s"}};
constexpr Lang_text kEqual{{"The instrument holds every setting of %s.", "儀器保存 %s 的每一個設定。"}};
// Used for two or more differing rows; kDifferOne below is the singular form, chosen when exactly
// one row differs.
constexpr Lang_text kDiffer{{"%d settings differ between %s and the instrument (ID %d on %s):",
                             "%d 個設定在 %s 與儀器（位址 %d，%s）之間不同："}};
constexpr Lang_text kDifferOne{{"%d setting differs between %s and the instrument (ID %d on %s):",
                                "%d 個設定在 %s 與儀器（位址 %d，%s）之間不同："}};
constexpr Lang_text kWriteDiffer{{"Settings that differ from what the instrument holds (%d):",
                                  "與儀器目前的值不同的設定（%d 個）："}};
constexpr Lang_text kWriteSame{{"No setting differs from what the instrument holds.", "沒有設定與儀器目前的值不同。"}};
constexpr Lang_text kAsk{{"Write %d settings to ID %d on COM%d? [y/N] ", "將 %d 個設定寫入位址 %d 的儀器（COM%d）？[y/N] "}};
constexpr Lang_text kNotTerminal{{"not a terminal: add --yes to write without asking", "不是終端機：加上 --yes 以不詢問直接寫入"}};
constexpr Lang_text kCancelled{{"Not written: nothing was sent to the instrument.", "未寫入：沒有送出任何資料到儀器。"}};
// Filled with Cli_writes_taken and WRITE_ALL_ENTRIES, for example "after 12 of 40 writes", when a
// stop ends a write all part way.
constexpr Lang_text kStoppedWriting{
    {"stopped during write all after %d of %d writes: the instrument holds part of the file's settings; "
     "run the write again (or read) before relying on it",
     "寫入全部時停止，已寫入 %d 個（共 %d 個）：儀器只保存了檔案的部分設定；請再執行寫入（或讀取）"}};
// Heads the table of settings that verification found the instrument did not keep; kNotKeptOne is
// used when there is exactly one.
constexpr Lang_text kNotKept{{"%d settings not kept: the instrument holds other values:",
                              "%d 個設定未保留：儀器保存的是其他值："}};
constexpr Lang_text kNotKeptOne{{"%d setting not kept: the instrument holds another value:",
                                 "%d 個設定未保留：儀器保存的是其他值："}};
// Printed with the commissioning file paths after a write, and only for a path that is not empty.
constexpr Lang_text kAsFound{{"as found: %s", "到場時參數：%s"}};
constexpr Lang_text kAsLeft{{"as left: %s", "離場時參數：%s"}};
constexpr Lang_text kWarning{{"warning", "注意"}};
constexpr Lang_text kReadingAll{{"read all", "讀取全部參數"}};
constexpr Lang_text kWritingAll{{"write all", "寫入全部參數"}};
constexpr Lang_text kComparing{{"compare", "比對"}};
// Sent to standard error when a write all run with --port rewrote the link settings files and
// Restore_link_files put them back.
constexpr Lang_text kLinkFileKept{
    {"%s is left as it was: --port names the line for this run only. Next time give --port with the link the "
     "status names, or run kt9m-scan.",
     "%s 維持原狀：--port 只用於這次執行。下次請以狀態所示的連線設定指定 --port，或執行 kt9m-scan。"}};
// The first two headers of every differences table; the caller adds the captions of the two value
// columns.
constexpr Lang_text kColumns[] = {{{"setting", "設定"}}, {{"address", "位址"}}};
constexpr Lang_text kFileColumn{{"file", "檔案"}};
constexpr Lang_text kInstrumentColumn{{"instrument", "儀器"}};
constexpr Lang_text kWrittenColumn{{"written", "寫入值"}};
constexpr Lang_text kHeldColumn{{"instrument holds", "儀器保存值"}};

// Every conversion in the chosen text must take an int, because a, b and c are always passed as
// ints. snprintf ignores surplus arguments, so a text with a single %d works with b and c left at
// 0. Anything past 599 bytes is cut off.
std::string Format(const Lang_text& text, int a, int b = 0, int c = 0) {
  char out[600];
  std::snprintf(out, sizeof out, Cli_say(text), a, b, c);
  return out;
}

// Columns padded by characters, not bytes, so names in either language line up.
std::size_t Width(const std::string& text) {
  std::size_t n = 0;
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so each code point counts
  // once. For example, "設定" is six bytes but has a width of 2.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// In two passes: first the widest cell of each column across all rows, where rows may differ in
// length, then each row. Every line starts with two spaces, and columns are separated by at least
// two spaces. A 4-wide cell in a 7-wide column gets 7-4+1=4 spaces of padding, plus the space
// before the next cell.
void Print_table(const std::vector<std::vector<std::string>>& rows, FILE* out) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows)
    for (std::size_t k = 0; k < row.size(); k++) {
      // The widths vector grows as soon as a row longer than all earlier ones appears.
      if (widths.size() <= k) widths.push_back(0);
      widths[k] = std::max(widths[k], Width(row[k]));
    }
  for (const auto& row : rows) {
    std::string line = " ";
    for (std::size_t k = 0; k < row.size(); k++) {
      line += " " + row[k];
      // The last cell of a row gets no trailing padding.
      if (k + 1 < row.size()) line += std::string(widths[k] - Width(row[k]) + 1, ' ');
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

// Four upper-case hex digits, so address 26 gives "0x001A".
std::string Hex(int address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", address);
  return text;
}

// The d.before values go under first and the d.after values under second. Callers pass the
// captions in the same order they gave the two arrays to Para_differences.
void Print_differences(const std::vector<Para_difference>& rows, const Lang_text& first, const Lang_text& second,
                       FILE* out = stdout) {
  std::vector<std::vector<std::string>> table;
  table.push_back({Cli_say(kColumns[0]), Cli_say(kColumns[1]), Cli_say(first), Cli_say(second)});
  for (const Para_difference& d : rows) table.push_back({d.name, Hex(d.address), d.before, d.after});
  Print_table(table, out);
}

// The first and second strings name the keys of d.before and d.after. The address stays a number
// here, not the hex text of the table.
nlohmann::json Differences_json(const std::vector<Para_difference>& rows, const char* first, const char* second) {
  nlohmann::json list = nlohmann::json::array();
  for (const Para_difference& d : rows)
    list.push_back({{"address", d.address}, {"name", d.name}, {first, d.before}, {second, d.after}});
  return list;
}

// Merged into each command's JSON document with update, which overwrites any key of the same name
// already present.
nlohmann::json Link_json(void) {
  return {{"port", gvCOM}, {"line", Cli_line_text()}, {"id", gvID}, {"hardware", gvHW}, {"firmware", gvFW}};
}

// One entry per write-all entry, in Write_all_setting_at order. "value" is the raw register value;
// "shown" is Para_shown_text's rendering of entry i, which is given the whole array.
nlohmann::json Settings_json(const int values[WRITE_ALL_ENTRIES]) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    const int address = Write_all_setting_at(i).address;
    list.push_back({{"address", address}, {"name", Cli_register_name(address)}, {"value", values[i]},
                    {"shown", Para_shown_text(i, values)}});
  }
  return list;
}

// Each popup taken is reported as an error line of the form "prefix: title: message", so warnings
// from the read reach standard error.
void Print_popups(const char* prefix) {
  for (const Cli_popup& p : Cli_take_popups()) Cli_error(std::string(prefix) + ": " + p.title + ": " + p.message);
}

// The parameter timer's read all, staged as start-up and F4 stage it: identification, read all,
// the read-all report and the as-found file. 1 when the pages hold what the instrument holds.
int Run_read_all(void) {
  Cli_progress(Cli_say(kReadingAll));
  // The press only stages the read all; the advance lets the parameter timer run it. That is why
  // the result is judged afterwards from Paras_source and not from the press.
  Cli_press(gvPanel, kReadAllButton);
  Cli_advance(kParasTick);
  Cli_progress_done();
  // Any source other than the instrument counts as a failed read, including pages still holding a
  // file or nothing.
  return Paras_source() == PARAS_FROM_INSTRUMENT;
}

// After a failed read: a stop, or the link's reason as the parameter status line shows it.
int Read_failed(void) {
  // The stop is checked first, so that Ctrl-C during the read is reported as a stop and not as a
  // link failure.
  if (Cli_stop_signal() != 0) {
    Cli_error(Cli_say(kStopped));
    return Cli_stopped_exit();
  }
  // The reason is taken from the parameter status control, which the failed read all has already
  // written.
  Cli_error(Cli_ctrl_text(kParasStatus));
  return CLI_LINK;
}

// The link settings files as they are before a write all that may move the instrument's link.
struct Kept_file {
  // Always one of the two names in Keep_link_files, so the pointer needs no ownership.
  const char* name;
  // Holds what ReadInputFile returned, so a file that could not be read counts the same as an
  // absent one.
  bool existed = false;
  std::string text;
};

// Each file is read up to 1<<16 = 65536 bytes; the reason for a failed read is discarded.
std::vector<Kept_file> Keep_link_files(void) {
  std::vector<Kept_file> kept;
  for (const char* name : {COMS_DAT_FILE, "KT9M_COMs_backup.txt"}) {
    Kept_file k{name, false, {}};
    std::string reason;
    k.existed = ReadInputFile(name, &k.text, 1 << 16, &reason);
    kept.push_back(k);
  }
  return kept;
}

// Puts them back when write all rewrote them; true when it had.
bool Restore_link_files(const std::vector<Kept_file>& kept) {
  // A file is left alone when both its existence and its text match what was kept. Otherwise a
  // file that did not exist is removed, and one that did is written back with its kept text. A
  // failed write back is reported but still counts as restored.
  bool restored = false;
  for (const Kept_file& k : kept) {
    std::string now, reason;
    const bool exists = ReadInputFile(k.name, &now, 1 << 16, &reason);
    if (exists == k.existed && now == k.text) continue;
    restored = true;
    if (!k.existed) {
      std::remove(k.name);
    } else if (!Param_file_write(k.name, k.text, &reason)) {
      Cli_error(std::string(k.name) + ": " + reason);
    }
  }
  return restored;
}

// The file as the File menu reads it, checked against the pages; CLI_FILE with its line and
// reason (the configurator's own message) when refused.
int Pick_file(const std::string& path, Param_file* file) {
  // The path is handed over before the pick, so Param_file_pick takes it as its answer instead of
  // asking.
  Cli_answer_files(path);
  std::string picked;
  const int ok = Param_file_pick("kt9m-cli", file, &picked);
  // Every popup the pick raised becomes an error line, whether or not the file was accepted.
  for (const Cli_popup& p : Cli_take_popups()) Cli_error(p.message);
  return ok ? CLI_DONE : CLI_FILE;
}

}  // namespace

int Cli_identify(const Cli_options& o) {
  // The line is reopened if it has gone, before the first request of this command.
  Link_reopen_if_gone();
  // A result of 0 means nothing answered, greater than 0 a KT9M, and less than 0 another device
  // answering at the ID.
  const int answered = Read_KT9M_HW_FW();
  if (answered == 0) {
    // A stop during the request ends as a stop, and no link reason is reported.
    if (Cli_stop_signal() != 0) return Cli_stopped_exit();
    Fail_reason_from_link();
    char text[700];
    std::snprintf(text, sizeof text, Cli_say(kNoIdentification), Fail_reason_text());
    Cli_error(text);
    return CLI_LINK;
  }
  const bool kt9m = answered > 0;
  if (o.json) {
    // The JSON document is printed for a non-KT9M too, with an empty model, so a program still
    // gets the hardware code and ID. The exit status below still says it is not a KT9M.
    nlohmann::json doc = {{"command", "identify"}, {"kt9m", kt9m}, {"model", kt9m ? "KT9M" : ""}};
    doc.update(Link_json());
    Cli_print_json(doc, false);
  } else if (kt9m) {
    char text[700];
    std::snprintf(text, sizeof text, Cli_say(kIdentified), "KT9M", gvHW, gvFW, Cli_line_text().c_str(), gvID);
    std::fputs(text, stdout);
  }
  if (!kt9m) {
    Cli_error(Format(kNotKt9m, gvHW, gvID));
    return CLI_DIFFERS;
  }
  return CLI_DONE;
}

int Cli_read(const Cli_options& o) {
  if (!Run_read_all()) return Read_failed();
  // Popups left by a successful read all are warnings; they do not fail the command.
  Print_popups(Cli_say(kWarning));
  Param_file file;
  std::string why;
  // The file is built from what the pages now hold; if that is refused, the reason is reported as
  // a link failure.
  if (!Param_file_from_pages(&file, &why)) {
    Cli_error(why);
    return CLI_LINK;
  }
  // A stop that came after the last read: the file is whole, but the user asked to end.
  if (Cli_stop_signal() != 0) {
    Cli_error(Cli_say(kStopped));
    return Cli_stopped_exit();
  }
  // One text serves all three outputs: the -o file, the JSON field and standard output.
  const std::string text = Param_file_text(file);
  if (!o.file.empty()) {
    std::string reason;
    if (!Param_file_write(o.file, text, &reason)) {
      char message[900];
      std::snprintf(message, sizeof message, Cli_say(kNotSaved), o.file.c_str(), reason.c_str());
      Cli_error(message);
      return CLI_FILE;
    }
  }
  if (o.json) {
    // "file" is null without -o. Only then does the document also carry the text as
    // "parameter_file", because standard output is the JSON's alone.
    nlohmann::json doc = {{"command", "read"},
                          {"file", o.file.empty() ? nlohmann::json(nullptr) : nlohmann::json(o.file)},
                          {"as_found", Commissioning_as_found_path()},
                          {"saved", file.saved},
                          {"origin", file.origin},
                          {"settings", Settings_json(file.values)}};
    doc.update(Link_json());
    if (o.file.empty()) doc["parameter_file"] = text;
    Cli_print_json(doc, false);
  } else if (o.file.empty()) {
    std::fputs(text.c_str(), stdout);
  } else {
    char message[900];
    std::snprintf(message, sizeof message, Cli_say(kSavedTo), WRITE_ALL_ENTRIES, o.file.c_str());
    std::printf("%s\n", message);
  }
  return CLI_DONE;
}

int Cli_compare(const Cli_options& o) {
  Param_file file;
  // The file is checked before anything is read from the instrument, so a refused file costs no
  // traffic.
  if (const int refused = Pick_file(o.file, &file); refused != CLI_DONE) return refused;
  Cli_progress(Cli_say(kComparing));
  Link_reopen_if_gone();
  Read_KT9M_HW_FW();  // the firmware says which registers exist to be read
  // The read fills a local array and leaves the pages and their source untouched.
  int held[WRITE_ALL_ENTRIES] = {0};
  int failedStart = 0, failedCount = 0;
  const int ok = Read_all_values(held, &failedStart, &failedCount);
  Cli_progress_done();
  if (!ok) {
    if (Cli_stop_signal() != 0) return Cli_stopped_exit();
    Fail_reason_from_link();
    char text[900];
    // Combines the read-all error status text with the link's reason into one line.
    Text_with_reason(Paras_status_text(PARAS_TXT_READ_ALL_ERROR), Fail_reason_text(), text, sizeof text);
    Cli_error(text);
    return CLI_LINK;
  }
  // The file's values are passed first, so before is the file value and after the instrument
  // value, matching the column captions below.
  const std::vector<Para_difference> rows = Para_differences(file.values, held);
  if (o.json) {
    nlohmann::json doc = {{"command", "compare"}, {"file", o.file}, {"equal", rows.empty()},
                          {"differences", Differences_json(rows, "file", "instrument")}};
    doc.update(Link_json());
    Cli_print_json(doc, false);
  } else if (rows.empty()) {
    char text[900];
    std::snprintf(text, sizeof text, Cli_say(kEqual), o.file.c_str());
    std::printf("%s\n", text);
  } else {
    char text[900];
    // Singular wording only when exactly one setting differs.
    std::snprintf(text, sizeof text, Cli_say(rows.size() == 1 ? kDifferOne : kDiffer), static_cast<int>(rows.size()),
                  o.file.c_str(), gvID,
                  Cli_line_text().c_str());
    std::printf("%s\n", text);
    Print_differences(rows, kFileColumn, kInstrumentColumn);
  }
  // Differences give CLI_DIFFERS in JSON mode too, so the exit status alone tells a script whether
  // the instrument matches.
  return rows.empty() ? CLI_DONE : CLI_DIFFERS;
}

int Cli_write_refused_without_terminal(const Cli_options& o) {
  // isatty returns 1 only when standard input is a terminal. With --yes the question is never
  // asked, so no terminal is needed.
  if (o.yes || isatty(STDIN_FILENO) == 1) return CLI_DONE;
  Cli_error(Cli_say(kNotTerminal));
  return CLI_USAGE;
}

int Cli_write(const Cli_options& o) {
  Param_file file;
  if (const int refused = Pick_file(o.file, &file); refused != CLI_DONE) return refused;
  // This read all makes the instrument's values the pages' reference, which Paras_baseline_get
  // returns below.
  if (!Run_read_all()) return Read_failed();
  Print_popups(Cli_say(kWarning));

  // Loaded as the File menu loads it: the pages take the file, the instrument stays the reference.
  Cli_answer_files(o.file);
  Cli_pick_menu(MENU_LOAD_SETTINGS);
  const std::vector<Cli_popup> said = Cli_take_popups();
  // If the pages did not take the file, the popups are the refusal and the command ends with
  // CLI_FILE. If they did, the same popups are only warnings.
  if (Paras_source() != PARAS_FROM_FILE) {
    for (const Cli_popup& p : said) Cli_error(p.message);
    return CLI_FILE;
  }
  for (const Cli_popup& p : said) Cli_error(std::string(Cli_say(kWarning)) + ": " + p.message);

  // known is the instrument's reference and pages is what write all would send. The differences
  // therefore run from instrument value to file value.
  int known[WRITE_ALL_ENTRIES], pages[WRITE_ALL_ENTRIES];
  Paras_baseline_get(known);
  Write_all_collect(pages);
  const std::vector<Para_difference> changes = Para_differences(known, pages);
  // For the person asked; with --json standard output is the document's alone.
  if (!o.json || !o.yes) {
    // With --json but without --yes the person asked still sees the list, but on standard error.
    FILE* out = o.json ? stderr : stdout;
    if (changes.empty()) {
      std::fprintf(out, "%s\n", Cli_say(kWriteSame));
    } else {
      std::fprintf(out, "%s\n", Format(kWriteDiffer, static_cast<int>(changes.size())).c_str());
      Print_differences(changes, kInstrumentColumn, kFileColumn, out);
    }
    std::fflush(out);
  }
  if (!o.yes) {
    // The count asked about is always WRITE_ALL_ENTRIES, because write all sends every setting,
    // not only the ones that differ.
    std::fputs(Format(kAsk, WRITE_ALL_ENTRIES, gvID, gvCOM).c_str(), stderr);
    std::fflush(stderr);
    std::string answer;
    // End of input counts as no.
    const bool got = static_cast<bool>(std::getline(std::cin, answer));
    // Only "y", "Y" and "yes" exactly are taken as yes; "YES" or " y" decline.
    if (!got || (answer != "y" && answer != "Y" && answer != "yes")) {
      std::fprintf(o.json ? stderr : stdout, "%s\n", Cli_say(kCancelled));
      // Ctrl-C at the question ends as a stop does; the answer it cut short is no.
      return Cli_stop_signal() != 0 ? Cli_stopped_exit() : CLI_DIFFERS;
    }
  }

  // F5 as the user presses it, the question answered yes, and the parameter timer's write all
  // with commissioning's verification and as-left file. A write all that moves the device ID, baud rate or frame rewrites the link settings file for
  // the next start. A line given with --port (perhaps under a number of this run only) is not the
  // file's to keep: the file stays as it was, and the note says where the instrument answers now.
  const std::vector<Kept_file> linkFiles = o.port.empty() ? std::vector<Kept_file>{} : Keep_link_files();
  // Answers yes to the confirmation that the write-all button raises, as the question above has
  // already been answered.
  Cli_answer_questions(true);
  // Resets the write count, so Cli_writes_taken afterwards counts this write all alone.
  Cli_count_reset();
  Cli_progress(Cli_say(kWritingAll));
  Cli_press(gvPanel, kWriteAllButton);
  Cli_advance(kParasTick);
  Cli_progress_done();
  // Only runs when --port was given, because otherwise linkFiles is empty.
  if (!linkFiles.empty() && Restore_link_files(linkFiles)) {
    char text[600];
    std::snprintf(text, sizeof text, Cli_say(kLinkFileKept), COMS_DAT_FILE);
    Cli_error(text);
  }
  // The settings count as written when no loaded setting is left unwritten.
  const bool written = Paras_loaded_unwritten() == 0;
  const Commissioning_verification& v = Commissioning_last_verification();
  const std::string status = Cli_ctrl_text(kParasStatus);
  // Not-kept popups are skipped here because the not-kept table below reports them; their titles
  // are matched in both languages.
  for (const Cli_popup& p : Cli_take_popups()) {
    if (p.title.find("not kept") == std::string::npos && p.title.find("未保留") == std::string::npos)
      Cli_error(p.title + ": " + p.message);
  }

  // The later assignments override the earlier ones. When the write completed with verification
  // switched off, the state is "off" whatever the last verification held.
  const char* state = "unverified";
  if (v.state == COMMISSIONING_VERIFIED) state = "verified";
  if (v.state == COMMISSIONING_NOT_KEPT) state = "not_kept";
  if (written && !Commissioning_verify_on()) state = "off";
  std::vector<Para_difference> notKept;
  // The rows run from the written value to the value the instrument holds, matching the written
  // and held columns.
  if (v.state == COMMISSIONING_NOT_KEPT) notKept = Para_differences(v.written, v.held);

  // The exit status is chosen in this order: a stop during the write, writing not finished (a link
  // failure), settings not kept (differs), and written but neither verified nor off (a link
  // failure). For example, written with verification off gives CLI_DONE.
  int code = CLI_DONE;
  if (!written && Cli_stop_signal() != 0) {
    char text[600];
    std::snprintf(text, sizeof text, Cli_say(kStoppedWriting), Cli_writes_taken(), WRITE_ALL_ENTRIES);
    Cli_error(text);
    code = Cli_stopped_exit();
  } else if (!written) {
    Cli_error(status);
    code = CLI_LINK;
  } else if (v.state == COMMISSIONING_NOT_KEPT) {
    code = CLI_DIFFERS;
  } else if (std::string(state) == "unverified") {
    Cli_error(status);
    code = CLI_LINK;
  }

  if (o.json) {
    nlohmann::json doc = {{"command", "write"},
                          {"file", o.file},
                          {"written", written},
                          {"writes", Cli_writes_taken()},
                          {"status", status},
                          {"differences", Differences_json(changes, "instrument", "file")},
                          {"verification", {{"state", state}, {"not_kept", Differences_json(notKept, "written", "instrument")}}},
                          {"as_found", Commissioning_as_found_path()},
                          {"as_left", Commissioning_as_left_path()}};
    doc.update(Link_json());
    Cli_print_json(doc, false);
    // In JSON mode nothing else is printed to standard output.
    return code;
  }
  // The status goes to standard output only after a finished write; when the write did not finish
  // it has already gone to standard error.
  if (written) std::printf("%s\n", status.c_str());
  if (!notKept.empty()) {
    std::printf("%s\n", Format(notKept.size() == 1 ? kNotKeptOne : kNotKept, static_cast<int>(notKept.size())).c_str());
    Print_differences(notKept, kWrittenColumn, kHeldColumn);
  }
  // The two commissioning file paths and their captions are paired by position.
  const std::string kept[2] = {Commissioning_as_found_path(), Commissioning_as_left_path()};
  const Lang_text* captions[2] = {&kAsFound, &kAsLeft};
  for (int k = 0; k < 2; k++) {
    if (kept[k].empty()) continue;
    char text[900];
    std::snprintf(text, sizeof text, Cli_say(*captions[k]), kept[k].c_str());
    std::printf("%s\n", text);
  }
  return code;
}
