// The provisioning report, built from a run with the commissioning report's parts.
#include "provision_report.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "globals.h"
#include "lang_text.h"
#include "report.h"
#include "util.h"

#ifndef KT9M_VERSION
// Without a version supplied by the build, the footer and the Program field read "unknown".
#define KT9M_VERSION "unknown"
#endif

namespace {

// The root folder given to Report_claim_file, the same one the commissioning reports use.
constexpr const char* kRootFolder = "Commissioning";

constexpr Lang_text kTitle{{"KT9M provisioning report", "KT9M 多台儀表佈建報告"}};
constexpr Lang_text kWhen{{"Date and time", "日期時間"}};
constexpr Lang_text kPort{{"Port", "串列埠"}};
constexpr Lang_text kFile{{"Parameter file", "參數檔"}};
constexpr Lang_text kFileFrom{{"%s (from %s, saved %s)", "%s（來源 %s，儲存於 %s）"}};
constexpr Lang_text kProgram{{"Program", "程式"}};
constexpr Lang_text kSummary{{"%d instruments: %d verified, %d with settings not kept, %d failed, %d already equal, %d not done.",
                              "%d 台儀表：%d 台已驗證，%d 台有設定未保留，%d 台失敗，%d 台已相同，%d 台未執行。"}};
constexpr Lang_text kInstruments{{"Instruments", "儀表"}};
constexpr Lang_text kColumns[] = {{{"ID", "位址"}},
                                  {{"Hardware", "硬體"}},
                                  {{"Firmware", "韌體"}},
                                  {{"Settings changed", "變更設定數"}},
                                  {{"Result", "結果"}}};
constexpr Lang_text kNotKeptHeading{{"ID %d: settings not kept", "位址 %d：未保留的設定"}};
constexpr Lang_text kFooter{{"KT9M %s - provisioning report - %s", "KT9M %s－多台儀表佈建報告－%s"}};
constexpr Lang_text kPage{{"Page %d of %d", "第 %d 頁，共 %d 頁"}};

// Settings written: those that differed; none where nothing was written.
std::string Changed_text(const Provision_instrument& in) {
  // STOPPED and EQUAL also show the count found at prepare: what a stopped instrument would have
  // changed, and 0 for an equal one.
  switch (in.state) {
    case PROVISION_VERIFIED:
    case PROVISION_NOT_KEPT:
    case PROVISION_UNVERIFIED:
    case PROVISION_FAILED:
    case PROVISION_STOPPED:
    case PROVISION_EQUAL:
      return std::to_string(in.changes);
    default:
      return "-";
  }
}

}  // namespace

int Provision_report_document(const Provision_run& run, const Report_people& people, int lang) {
  lang = lang == 1 ? 1 : 0;
  const int report = NewReport(kTitle.in(lang));
  // A negative handle is passed back as it is, and the reason stays in GetReportLastErrorText for
  // the caller.
  if (report < 0) return report;
  // The footer carries the time the report was made, while the Date and time field shows when the
  // run started.
  const std::string when = LocalTimeText("%Y-%m-%d %H:%M:%S");
  SetReportFooter(report, FormatText(kFooter.in(lang), KT9M_VERSION, when.c_str()).c_str());
  SetReportPageFormat(report, kPage.in(lang));
  Report_add_people(report, people, lang, 0);
  AddReportField(report, kWhen.in(lang), run.started.c_str());
  AddReportField(report, kPort.in(lang), FormatText("COM%d", run.port).c_str());
  AddReportField(report, kFile.in(lang),
                 FormatText(kFileFrom.in(lang), run.fileName.c_str(), run.file.origin.c_str(), run.file.saved.c_str()).c_str());
  AddReportField(report, kProgram.in(lang), "KT9M " KT9M_VERSION);

  // Each instrument adds one to the total and to at most one bucket. CANNOT_READ counts as failed,
  // and STOPPED, READY and WAITING count as not done. An UNVERIFIED instrument falls in no bucket,
  // so the buckets may sum to less than the total.
  int counts[6] = {};  // verified, not kept, failed, equal, not done, total
  for (const Provision_instrument& in : run.instruments) {
    counts[5]++;
    if (in.state == PROVISION_VERIFIED) counts[0]++;
    else if (in.state == PROVISION_NOT_KEPT) counts[1]++;
    else if (in.state == PROVISION_FAILED || in.state == PROVISION_CANNOT_READ) counts[2]++;
    else if (in.state == PROVISION_EQUAL) counts[3]++;
    else if (in.state != PROVISION_UNVERIFIED) counts[4]++;
  }
  AddReportHeading(report, kInstruments.in(lang));
  AddReportText(report,
                FormatText(kSummary.in(lang), counts[5], counts[0], counts[1], counts[2], counts[3], counts[4]).c_str());
  const char* headers[5];
  for (int c = 0; c < 5; c++) headers[c] = kColumns[c].in(lang);
  // The result column is the widest, since it holds the reasons.
  const double widths[] = {0.8, 1.4, 1.2, 1.6, 5};
  AddReportTable(report, 5, headers, widths);
  for (const Provision_instrument& in : run.instruments) {
    const std::string id = std::to_string(in.id);
    const std::string hw = in.hw < 0 ? "-" : FormatText("0x%02X", in.hw);
    const std::string fw = Provision_firmware_text(in);
    const std::string changed = Changed_text(in);
    const std::string result = Provision_result_text(in, lang);
    const char* cells[] = {id.c_str(), hw.c_str(), fw.c_str(), changed.c_str(), result.c_str()};
    // Rows for instruments that are neither verified nor already equal are marked.
    const int marked = in.state != PROVISION_VERIFIED && in.state != PROVISION_EQUAL;
    AddReportRow(report, cells, marked);
  }
  // Only NOT_KEPT instruments get a section, listing each setting as written against the value
  // read back.
  for (const Provision_instrument& in : run.instruments) {
    if (in.state != PROVISION_NOT_KEPT) continue;
    AddReportHeading(report, FormatText(kNotKeptHeading.in(lang), in.id).c_str());
    Report_add_not_kept(report, lang, in.verification.written, in.verification.held);
  }
  return report;
}

int Provision_report_write(const Provision_run& run, const Report_people& people, std::string* path,
                           std::string* reason) {
  std::string name;
  // On COM3 the stem is "<date>_COM3_provisioning_<HHMMSS>". Report_claim_file turns it into the
  // file name under the root folder.
  const std::string stem = LocalTimeText("%Y-%m-%d") + "_COM" + std::to_string(run.port) + "_provisioning_" +
                           LocalTimeText("%H%M%S");
  if (!Report_claim_file(kRootFolder, stem, &name, reason)) return 0;
  const int report = Provision_report_document(run, people, gvLang);
  // A document that failed skips the save and keeps its negative code, so the one check below
  // covers both failures.
  const int saved = report < 0 ? report : SaveReportPDF(report, name.c_str());
  if (saved < 0) {
    *reason = GetReportLastErrorText();
    // The claimed name is removed, so a failed save leaves no file under it.
    std::remove(name.c_str());
  }
  // Only a real handle is discarded, whether or not the save worked.
  if (report > 0) DiscardReport(report);
  if (saved < 0) return 0;
  *path = name;
  return 1;
}
