// Provisioning several instruments on one line from one parameter file, one instrument per step.
#include "provision.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "fail_reason.h"
#include "globals.h"
#include "identification.h"
#include "lang_text.h"
#include "modbus.h"
#include "param_diff.h"
#include "read_all.h"
#include "write_all.h"
#include "util.h"

namespace {

// The identification register, read alone at prepare: its high byte is taken as the hardware code
// and its low byte as the firmware version. A value of 0x1205, for example, gives hardware 0x12
// and firmware V05.
constexpr int kIdentificationRegister = 0x1F00;
constexpr float kReplyDelay = 0.1f;
// Provision_begin drops any device ID outside 1 to 247, the range of unicast addresses on a Modbus
// line.
constexpr int kFirstId = 1, kLastId = 247;
// The registers that put an instrument on the line: each keeps its own.
constexpr int kLinkRegisters[] = {0x001E, 0x001F, 0x0020};

// Each text is a pair with English first, and Lang_text::in picks one. FormatText fills the %d and
// %s slots in the order each language's sentence needs.
constexpr Lang_text kWillChangeOne{{"1 setting will change", "1 個設定將變更"}};
constexpr Lang_text kWillChange{{"%d settings will change", "%d 個設定將變更"}};
constexpr Lang_text kEqual{{"already equal, skipped", "已相同，略過"}};
constexpr Lang_text kCannotRead{{"cannot be read: %s", "無法讀取：%s"}};
constexpr Lang_text kWaiting{{"not read yet", "尚未讀取"}};
constexpr Lang_text kVerified{{"done, verified", "完成，已驗證"}};
constexpr Lang_text kNotKept{{"%d not kept", "%d 個未保留"}};
constexpr Lang_text kNotVerified{{"done, not verified: %s", "完成，未驗證：%s"}};
constexpr Lang_text kVerifyOff{{"done, not verified (verify = off)", "完成，未驗證 (verify = off)"}};
constexpr Lang_text kFailed{{"failed: %s", "失敗：%s"}};
constexpr Lang_text kStopped{{"not done (stopped)", "未執行（已停止）"}};
constexpr Lang_text kNotKt9m{{"not a KT9M (hardware code 0x%02X)", "不是 KT9M（硬體代碼 0x%02X）"}};
// The two languages name the start and the count in opposite orders. Prepare therefore passes
// count then start for English, and start then count for Chinese.
constexpr Lang_text kReadFailed{{"reading %d registers from 0x%04X failed: %s", "讀取 0x%04X 起 %d 個暫存器失敗：%s"}};
constexpr Lang_text kAsFoundNotKept{{"the as-found file was not written: %s", "未寫入到場時參數檔：%s"}};
constexpr Lang_text kAsLeftNotKept{{"the as-left file was not written: %s", "未寫入離場時參數檔：%s"}};

// The configurator's own link, put back after every step whatever the step did.
class Own_link {
 public:
  // Takes a snapshot of the configurator's link and identification when it is made, and the
  // destructor writes them back. A step may point gvCOM, gvID, gvHW and gvFW at another
  // instrument, even return early, and they still end up as they were.
  Own_link() : com_(gvCOM), id_(gvID), hw_(gvHW), fw_(gvFW), baud_(gvBaud), rtu_(gvRTU) {}
  ~Own_link() {
    gvCOM = com_;
    gvID = id_;
    gvHW = hw_;
    gvFW = fw_;
    gvBaud = baud_;
    gvRTU = rtu_;
  }
  // Copying is deleted, because a copy would write the snapshot back a second time when it too is
  // destroyed.
  Own_link(const Own_link&) = delete;
  Own_link& operator=(const Own_link&) = delete;
  int com() const { return com_; }
  int id() const { return id_; }

 private:
  int com_, id_, hw_, fw_, baud_, rtu_;
};

// The reason the link gave for the last failed transaction, in both languages.
void Reason_from_link(Provision_instrument* in) {
  // Takes the link's reason once, then copies it into the instrument in both languages.
  Fail_reason_from_link();
  for (int lang = 0; lang < 2; lang++) in->reason[lang] = Fail_reason_in(lang);
}

// True only for the three link registers, whose file values Prepare replaces with what the
// instrument holds.
bool Is_link_register(int address) {
  return std::find(std::begin(kLinkRegisters), std::end(kLinkRegisters), address) != std::end(kLinkRegisters);
}

// The instrument the configurator itself talks to was among those written: what this program
// knows it holds follows what was read back, or is forgotten when the write did not finish.
void Own_instrument_written(const Provision_instrument& in) {
  // Only VERIFIED and NOT_KEPT carry a read-back (held), and the program's baseline becomes those
  // values. For any other state the baseline is dropped.
  if (in.state == PROVISION_VERIFIED || in.state == PROVISION_NOT_KEPT) {
    Paras_baseline_set(in.verification.held, BASELINE_INSTRUMENT);
  } else {
    Paras_baseline_clear();
  }
}

void Prepare(Provision_run* run, Provision_instrument* in) {
  // Works at the instrument's own ID on the run's port. The caller's Own_link puts the
  // configurator's values back afterwards.
  gvCOM = run->port;
  gvID = in->id;
  int32_t id[1] = {0};
  // Fewer than one value back means no answer. The instrument is then CANNOT_READ with the link's
  // reason, and nothing more is read from it.
  if (Mobus_RW_datas_COM(gvCOM, gvID, 3, kIdentificationRegister, 1, kReplyDelay, id) < 1) {
    Reason_from_link(in);
    in->state = PROVISION_CANNOT_READ;
    return;
  }
  in->hw = (id[0] >> 8) & 0xFF;
  in->fw = id[0] & 0xFF;
  // Any hardware code other than the KT9M's stops here, with the code in the reason. hw and fw
  // stay filled in for the report.
  if (in->hw != KT9M_HW_CODE) {
    for (int lang = 0; lang < 2; lang++) in->reason[lang] = FormatText(kNotKt9m.in(lang), in->hw);
    in->state = PROVISION_CANNOT_READ;
    return;
  }
  // These are set before the read all, which picks its registers by firmware.
  gvHW = in->hw;
  gvFW = in->fw;
  // Registers read all skips for this firmware are not read: they count as holding the file's.
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) in->found[i] = run->file.values[i];
  // On failure, start and count describe the read that failed, for the reason text.
  int start = 0, count = 0;
  if (!Read_all_values(in->found, &start, &count)) {
    Fail_reason_from_link();
    in->reason[0] = FormatText(kReadFailed.in(0), count, start, Fail_reason_in(0));
    in->reason[1] = FormatText(kReadFailed.in(1), start, count, Fail_reason_in(1));
    in->state = PROVISION_CANNOT_READ;
    return;
  }
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) {
    const bool own = Is_link_register(Write_all_setting_at(i).address);
    // The target is the file's value, except at the link registers, which keep what the instrument
    // holds. Each instrument therefore stays at its own ID, baud rate and frame.
    in->target[i] = own ? in->found[i] : run->file.values[i];
  }
  in->changes = 0;
  // Only the low 16 bits are compared. A found value of -1 and a file value of 65535 both end in
  // 0xFFFF, so they count as equal.
  for (int i = 0; i < WRITE_ALL_ENTRIES; i++) in->changes += (in->found[i] & 0xFFFF) != (in->target[i] & 0xFFFF);
  in->state = in->changes == 0 ? PROVISION_EQUAL : PROVISION_READY;
  std::string why;
  // The as-found file is kept for every readable KT9M, even an equal one. Failing to keep it only
  // adds a note and does not change the state.
  in->asFound = Commissioning_keep_as_found(in->found, &why);
  if (in->asFound.empty()) {
    for (int lang = 0; lang < 2; lang++) in->note[lang] = FormatText(kAsFoundNotKept.in(lang), why.c_str());
  }
}

void Write(Provision_run* run, Provision_instrument* in, Provision_progress progress, void* data) {
  gvCOM = run->port;
  gvID = in->id;
  gvHW = in->hw;
  gvFW = in->fw;
  Write_all_run how;
  how.mayFollow = 0;  // its own link values: it stays where it is, and so does the configurator
  how.progress = progress;
  how.data = data;
  // A failed write leaves the instrument FAILED with the link's reason, and no read-back is
  // attempted.
  if (!Write_all_values(in->target, how)) {
    for (int lang = 0; lang < 2; lang++) in->reason[lang] = Fail_reason_in(lang);
    in->state = PROVISION_FAILED;
    return;
  }
  // With verification off, the write counts as UNVERIFIED with no reason, which
  // Provision_result_text shows as "verify = off".
  if (!Commissioning_verify_on()) {
    in->state = PROVISION_UNVERIFIED;
    return;
  }
  Commissioning_verify_values(in->target, &in->verification);
  // A failed read-back carries a reason, which tells it apart from verification being off.
  if (in->verification.state == COMMISSIONING_UNVERIFIED) {
    for (int lang = 0; lang < 2; lang++) in->reason[lang] = Fail_reason_in(lang);
    in->state = PROVISION_UNVERIFIED;
    return;
  }
  if (in->verification.state == COMMISSIONING_NOT_KEPT) {
    in->state = PROVISION_NOT_KEPT;
    return;
  }
  in->state = PROVISION_VERIFIED;
  std::string why;
  // The as-left file is kept only for a fully verified instrument, built from the values read
  // back.
  in->asLeft = Commissioning_keep_as_left(in->verification.held, &why);
  if (in->asLeft.empty()) {
    for (int lang = 0; lang < 2; lang++) in->note[lang] = FormatText(kAsLeftNotKept.in(lang), why.c_str());
  }
}

}  // namespace

void Provision_begin(Provision_run* run, const Param_file& file, const std::string& fileName, int port,
                     const std::vector<int>& ids) {
  *run = Provision_run{};
  run->file = file;
  run->fileName = fileName;
  run->port = port;
  const std::time_t t = std::time(nullptr);
  std::tm now{};
  char text[32] = "";
  // When localtime_r fails, the start time stays "".
  if (localtime_r(&t, &now)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &now);
  run->started = text;
  std::vector<int> sorted;
  // IDs are filtered, sorted and made unique: {5, 300, 2, 5} gives instruments 2 and 5, in that
  // order.
  for (int id : ids)
    if (id >= kFirstId && id <= kLastId) sorted.push_back(id);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (int id : sorted) {
    Provision_instrument in;
    in.id = id;
    run->instruments.push_back(in);
  }
}

int Provision_prepare_next(Provision_run* run) {
  // prepared counts every instrument handled, readable or not, so each one is read once and in
  // order.
  if (run->prepared >= static_cast<int>(run->instruments.size())) return 0;
  // The link is restored when this step returns, so the next step starts from the configurator's
  // own link.
  Own_link own;
  Prepare(run, &run->instruments[static_cast<std::size_t>(run->prepared)]);
  run->prepared++;
  return 1;
}

void Provision_prepare_all(Provision_run* run) {
  while (Provision_prepare_next(run)) {
  }
}

int Provision_next_index(const Provision_run& run) {
  // Scans from next for READY only. Equal, unreadable, written and stopped instruments are all
  // passed over.
  for (std::size_t n = static_cast<std::size_t>(run.next); n < run.instruments.size(); n++)
    if (run.instruments[n].state == PROVISION_READY) return static_cast<int>(n);
  return -1;
}

int Provision_to_write(const Provision_run& run) {
  int count = 0;
  for (const Provision_instrument& in : run.instruments) count += in.state == PROVISION_READY;
  return count;
}

int Provision_run_next(Provision_run* run, Provision_progress progress, void* data) {
  // Once stopped, no further instrument is written.
  if (run->stopped) return 0;
  const int at = Provision_next_index(*run);
  if (at < 0) {
    // When nothing is left, next moves past the end so that later scans start there.
    run->next = static_cast<int>(run->instruments.size());
    return 0;
  }
  Provision_instrument& in = run->instruments[static_cast<std::size_t>(at)];
  bool own = false;
  {
    Own_link link;
    // own is compared against the snapshot taken before Write changes gvCOM and gvID. It is true
    // when the instrument written is the one the configurator itself talks to.
    // Own_instrument_written runs after the block, once the link is restored.
    own = link.com() == run->port && link.id() == in.id;
    Write(run, &in, progress, data);
  }
  if (own) Own_instrument_written(in);
  run->next = at + 1;
  return 1;
}

void Provision_run_all(Provision_run* run, int (*stop)(void* data), void* data) {
  // stop is asked before each instrument and never during one, so an instrument that has started
  // is written to the end.
  while (Provision_next_index(*run) >= 0) {
    if (stop != nullptr && stop(data)) {
      Provision_stop(run);
      return;
    }
    Provision_run_next(run);
  }
}

void Provision_stop(Provision_run* run) {
  run->stopped = 1;
  // Only instruments from next onward that are still READY or WAITING change. Those already
  // handled keep their results.
  for (std::size_t n = static_cast<std::size_t>(run->next); n < run->instruments.size(); n++) {
    Provision_instrument& in = run->instruments[n];
    if (in.state == PROVISION_READY || in.state == PROVISION_WAITING) in.state = PROVISION_STOPPED;
  }
}

std::string Provision_plan_text(const Provision_instrument& in, int lang) {
  // Any lang other than 1 reads English.
  lang = lang == 1 ? 1 : 0;
  switch (in.state) {
    case PROVISION_WAITING:
      return kWaiting.in(lang);
    case PROVISION_CANNOT_READ:
      return FormatText(kCannotRead.in(lang), in.reason[lang].c_str());
    case PROVISION_EQUAL:
      return kEqual.in(lang);
    default:
      // READY, and any state after a write, show the count: "1 setting" in the singular, "%d
      // settings" otherwise.
      return in.changes == 1 ? kWillChangeOne.in(lang) : FormatText(kWillChange.in(lang), in.changes);
  }
}

std::string Provision_result_text(const Provision_instrument& in, int lang) {
  lang = lang == 1 ? 1 : 0;
  switch (in.state) {
    case PROVISION_VERIFIED:
      return kVerified.in(lang);
    case PROVISION_NOT_KEPT:
      return FormatText(kNotKept.in(lang), in.verification.notKept);
    case PROVISION_UNVERIFIED:
      // An empty reason here means verification was off, since a failed read-back always sets one
      // in Write.
      return in.reason[lang].empty() ? kVerifyOff.in(lang) : FormatText(kNotVerified.in(lang), in.reason[lang].c_str());
    case PROVISION_FAILED:
      return FormatText(kFailed.in(lang), in.reason[lang].c_str());
    case PROVISION_CANNOT_READ:
      // An unreadable instrument's result wraps its plan text, giving "failed: cannot be read:
      // reason".
      return FormatText(kFailed.in(lang), Provision_plan_text(in, lang).c_str());
    case PROVISION_EQUAL:
      return kEqual.in(lang);
    case PROVISION_STOPPED:
    case PROVISION_READY:
    case PROVISION_WAITING:
    default:
      return kStopped.in(lang);
  }
}

std::string Provision_firmware_text(const Provision_instrument& in) {
  // fw stays -1 when the instrument did not answer. Otherwise it is shown as two hex digits, so 5
  // gives "V05".
  return in.fw < 0 ? "-" : FormatText("V%02X", in.fw);
}
