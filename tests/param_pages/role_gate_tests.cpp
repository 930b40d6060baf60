// Callbacks behind a role refuse a lower one themselves: hiding their page, control or menu is not
// enough when a panel file or a stray event reaches them. Each refusal sends nothing to the
// instrument and says on the parameter status line which role it needs and where that comes from.
#include <functional>
#include <string>

#include "cali_ids.h"
#include "calibration.h"
#include "menu_commands.h"
#include "param_fixture.h"
#include "param_staging.h"
#include "temperature_offset.h"

namespace param_test {
namespace {

constexpr int kAgentCodes[8] = {2, 7, 1, 8, 2, 8, 1, 8};
// Special Setting page (ID): input information at power-up, communication error flag.
constexpr int kPowerUpInfo = 12, kCommErrorFlag = 7, kInitializeBtn = 2;

class RoleGate : public ParamPages {
 protected:
  void SetUp() override {
    ParamPages::SetUp();
    fs::remove("designer.lic");
    std::string ini = ReadFile(SETUP_INI_FILE);
    ini.insert(ini.find('\n') + 1, "agent = " + Setup_role_key_of("4567", 1000, kAgentCodes) + "\n");
    WriteFile(SETUP_INI_FILE, ini);
    driver_->answerQuestions(true);  // every question a refused action might ask is answered yes
  }
  void BecomeAgent() {
    std::string codes;
    for (int code : kAgentCodes) codes += std::to_string(code) + " ";
    WriteFile("agents.lic", codes);
  }
};

struct Case {
  const char* what;
  int role;                     // the role the program runs with
  std::function<void()> call;   // the callback, called directly
  const char* says;             // the start of the refusal on the status line
};

// A calibration control set as the user sets it, then its callback as the run-time calls it.
template <typename Value>
std::function<void()> CaliCommit(CtrlCallbackPtr callback, int control, Value value) {
  return [=] {
    SetCtrlVal(gvCali, control, value);
    callback(gvCali, control, EVENT_COMMIT, nullptr, 0, 0);
  };
}

// A tick of a calibration timer, as a stray timer event would deliver it: the timer on, its callback.
std::function<void()> CaliTick(CtrlCallbackPtr callback, int timer) {
  return [=] {
    SetCtrlAttribute(gvCali, timer, ATTR_ENABLED, 1);
    callback(gvCali, timer, EVENT_TIMER_TICK, nullptr, 0, 0);
  };
}

const Case kCases[] = {
    {"initialize as user", 0,
     [] { initial_Paras_F(gvPage3, kInitializeBtn, EVENT_COMMIT, nullptr, 0, 0); },
     "Initialize needs the agent role, not user: a valid agents.lic or designer.lic"},
    {"special setting as user", 0,
     [] { P3_Paras_Set_F(gvPage3, kPowerUpInfo, EVENT_COMMIT, nullptr, 0, 0); },
     "Special Setting needs the agent role, not user"},
    {"internal link setting as user", 0,
     [] { P3_Paras_Set_F(gvPage3, kCommErrorFlag, EVENT_COMMIT, nullptr, 0, 0); },
     "The internal link setting needs the designer role, not user: a valid designer.lic"},
    {"internal link setting as agent", 1,
     [] { P3_Paras_Set_F(gvPage3, kCommErrorFlag, EVENT_COMMIT, nullptr, 0, 0); },
     "The internal link setting needs the designer role, not agent"},
    {"ADC read toggle as agent", 1, CaliCommit(btn_R_ADC_F, CALI_ADC_TOGGLE, 1),
     "Calibration needs the designer role, not agent"},
    {"ADC read tick as user", 0, CaliTick(R_ADC_T_F, CALI_ADC_TIMER), "Calibration needs the designer role, not user"},
    {"calibration point as user", 0,
     [] { btn_Save_F(gvCali, CALI_BTN_L_1, EVENT_COMMIT, nullptr, 0, 0); }, "Calibration needs the designer role"},
    {"calibration write tick as user", 0, CaliTick(W_Cali_Cmd_T_F, CALI_WRITE_TIMER), "Calibration needs the designer role"},
    {"typed Tr offset as agent", 1, CaliCommit(TRoffset_F, CALI_TR_OFFSET_INPUT, 2.5), "Calibration needs the designer role"},
    {"Tr read toggle as user", 0, CaliCommit(R_Tr_btn_F, CALI_TR_READ_TOGGLE, 1), "Calibration needs the designer role"},
    {"Tr read tick as user", 0, CaliTick(R_Tr_T_F, CALI_TR_READ_TIMER), "Calibration needs the designer role"},
    {"auto-adjust tick as user", 0, CaliTick(Auto_Tr_T_F, CALI_TR_AUTO_TIMER), "Calibration needs the designer role"},
    {"ADC count records as user", 0, [] { ADC_Cnt_log_F(gvMenu, MENU_ADC_LOG, nullptr, gvPanel); },
     "ADC count recording needs the agent role, not user"},
    {"ADC record folder as user", 0, [] { Open_ADC_logs_F(gvMenu, MENU_OPEN_ADC_LOGS, nullptr, gvPanel); },
     "ADC count recording needs the agent role"},
};

TEST_F(RoleGate, ACallbackBehindARoleRefusesALowerOneAndSaysWhy) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove("agents.lic");
    if (c.role == 1) BecomeAgent();
    int role = -1;
    std::string says;
    size_t heard = 0;
    std::vector<std::string> timersOn;
    Start([&](ui::HeadlessDriver& d) {
      ReadAllAtStart(d);
      role = gvUser;
      log().Clear();
      c.call();
      says = Status();
      // Whatever the call staged or switched on would act within these seconds.
      for (int i = 0; i < 12; i++) Tick(d);
      heard = log().Size();
      for (int timer : {CALI_ADC_TIMER, CALI_WRITE_TIMER, CALI_TR_READ_TIMER, CALI_TR_AUTO_TIMER})
        if (Attr(gvCali, timer, ATTR_ENABLED)) timersOn.push_back(std::to_string(timer));
      EXPECT_EQ(gvlog_ADC_On, 0);
      d.close(gvPanel);
    });
    EXPECT_EQ(role, c.role);
    EXPECT_EQ(heard, 0u) << "the instrument heard a request";
    EXPECT_EQ(says.rfind(c.says, 0), 0u) << says;
    EXPECT_TRUE(timersOn.empty()) << "calibration timer left on: " << timersOn[0];
  }
}

// The same callbacks do act for the role they belong to: the refusal is the role's, not the call's.
TEST_F(RoleGate, TheRoleThatMayActIsServed) {
  BecomeAgent();
  std::vector<Write> writes;
  Start([&](ui::HeadlessDriver& d) {
    ReadAllAtStart(d);
    log().Clear();
    P3_Paras_Set_F(gvPage3, kPowerUpInfo, EVENT_COMMIT, nullptr, 0, 0);
    Tick(d);
    writes = Writes();
    d.close(gvPanel);
  });
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].address, 0x1100);
}

}  // namespace
}  // namespace param_test
