// The callback names each program defines, and recorders bound under those names for the tests.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ui.h"

namespace panels_test {

// Role decides which of the three recorder signatures Recorder<I> binds under a name: Panel and
// Menu pick their own slot, and Control is what the switch falls back to.
enum class Role { Control, Panel, Menu };
// Program tells which program defines a name; in the table only "lang_F" is Both, because both
// menu bars bind their language items to it.
enum class Program { Configurator, Scanner, Both };

// One row of kCallbackNames; FindCallbackName matches `name` by string equality, and the recorders
// copy it into each Call they push.
struct CallbackName {
  const char* name;
  Role role;
  Program program;
};

// Every callback the two programs implement; a panel file naming anything else names a function
// that does not exist, and the control it sits on would stay dead.
inline constexpr CallbackName kCallbackNames[] = {
    {"KT9M_Panel_F", Role::Panel, Program::Configurator},
    {"TAB_F", Role::Control, Program::Configurator},
    {"R_PV_btn_F", Role::Control, Program::Configurator},
    {"T_PV_F", Role::Control, Program::Configurator},
    {"R_PARA_F", Role::Control, Program::Configurator},
    {"W_PARA_F", Role::Control, Program::Configurator},
    {"T_RW_Paras_F", Role::Control, Program::Configurator},
    {"P1_Paras_Set_F", Role::Control, Program::Configurator},
    {"P2_Paras_Set_F", Role::Control, Program::Configurator},
    {"P3_Paras_Set_F", Role::Control, Program::Configurator},
    {"RSP_F", Role::Control, Program::Configurator},
    {"initial_Paras_F", Role::Control, Program::Configurator},
    {"btn_R_ADC_F", Role::Control, Program::Configurator},
    {"R_ADC_T_F", Role::Control, Program::Configurator},
    {"Cali_type_F", Role::Control, Program::Configurator},
    {"Cali_DP_F", Role::Control, Program::Configurator},
    {"btn_Save_F", Role::Control, Program::Configurator},
    {"W_Cali_Cmd_T_F", Role::Control, Program::Configurator},
    {"Tr_Auto_click_F", Role::Control, Program::Configurator},
    {"Temper_around_F", Role::Control, Program::Configurator},
    {"TRoffset_F", Role::Control, Program::Configurator},
    {"Auto_adj_Tr_btn_F", Role::Control, Program::Configurator},
    {"R_Tr_btn_F", Role::Control, Program::Configurator},
    {"Auto_Tr_T_F", Role::Control, Program::Configurator},
    {"R_Tr_T_F", Role::Control, Program::Configurator},
    {"Exit_F", Role::Menu, Program::Configurator},
    {"PV_log_F", Role::Menu, Program::Configurator},
    {"Open_PV_log_F", Role::Menu, Program::Configurator},
    {"ADC_Cnt_log_F", Role::Menu, Program::Configurator},
    {"Open_ADC_logs_F", Role::Menu, Program::Configurator},
    {"Scan_F", Role::Menu, Program::Configurator},
    {"lang_F", Role::Menu, Program::Both},
    {"Export_CSV_F", Role::Menu, Program::Configurator},
    {"Traffic_F", Role::Menu, Program::Configurator},
    {"Save_settings_F", Role::Menu, Program::Configurator},
    {"Load_settings_F", Role::Menu, Program::Configurator},
    {"Compare_F", Role::Menu, Program::Configurator},
    {"Trend_F", Role::Menu, Program::Configurator},
    {"Survey_F", Role::Menu, Program::Configurator},
    {"Provision_F", Role::Menu, Program::Configurator},
    {"Commissioning_report_F", Role::Menu, Program::Configurator},
    {"Print_report_F", Role::Menu, Program::Configurator},
    {"About_F", Role::Menu, Program::Configurator},
    {"Commu_F", Role::Panel, Program::Scanner},
    {"Exit_Commu_F", Role::Menu, Program::Scanner},
    {"ID_F", Role::Control, Program::Scanner},
    {"ComSet", Role::Control, Program::Scanner},
    {"Into_form_F", Role::Control, Program::Scanner},
    {"AutoScan", Role::Control, Program::Scanner},
    {"ListClick", Role::Control, Program::Scanner},
    {"Commu_type_F", Role::Control, Program::Scanner},
    {"T_Scan_Set_F", Role::Control, Program::Scanner},
    {"Stop_search_F", Role::Control, Program::Scanner},
    {"Scan_Survey_F", Role::Menu, Program::Scanner},
};

// What a recorder saw: the callback's name, the panel (or menu bar), control (or item) and event.
struct Call {
  std::string name;
  int panel;
  int control;
  int event;
};

// A function-local static in an inline function, so every recorder instantiation appends to one
// shared vector in call order; recorders never clear it, only RegisterRecorders does.
inline std::vector<Call>& Calls()
{
  static std::vector<Call> calls;
  return calls;
}

// The template index fixes the table row at compile time, so each name gets its own function
// pointer that knows its name without reading the callback-data pointer or the two trailing ints,
// which are ignored; always returns 0.
template <std::size_t I>
int RecordControl(int panel, int control, int event, void*, int, int)
{
  Calls().push_back({kCallbackNames[I].name, panel, control, event});
  return 0;
}

// Panel callbacks carry no control, so the record stores 0 in its place to keep one Call shape for
// all three roles.
template <std::size_t I>
int RecordPanel(int panel, int event, void*, int, int)
{
  Calls().push_back({kCallbackNames[I].name, panel, 0, event});
  return 0;
}

// Menu callbacks get no event argument; recording EVENT_COMMIT lets a test compare menu calls with
// control calls the same way.
template <std::size_t I>
void RecordMenu(int menuBar, int item, void*, int)
{
  Calls().push_back({kCallbackNames[I].name, menuBar, item, EVENT_COMMIT});
}

// Built at compile time from the row's role: exactly one of the three function slots of the entry
// is filled, the one matching that role, and the other two stay nullptr.
template <std::size_t I>
constexpr UICallbackEntry Recorder()
{
  switch (kCallbackNames[I].role) {
    case Role::Panel: return {kCallbackNames[I].name, nullptr, &RecordPanel<I>, nullptr};
    case Role::Menu: return {kCallbackNames[I].name, nullptr, nullptr, &RecordMenu<I>};
    // Control breaks out instead of returning so the one return below covers it, and any role
    // value outside the three cases also gets a control recorder.
    case Role::Control: break;
  }
  return {kCallbackNames[I].name, &RecordControl<I>, nullptr, nullptr};
}

// Expands the index pack into one entry per row: for three names, index_sequence<0,1,2> yields
// {Recorder<0>(), Recorder<1>(), Recorder<2>()}; the double braces are the std::array aggregate
// and its inner built-in array.
template <std::size_t... I>
constexpr std::array<UICallbackEntry, sizeof...(I)> Recorders(std::index_sequence<I...>)
{
  return {{Recorder<I>()...}};
}

// Binds a recorder under every name.
inline void RegisterRecorders()
{
  // static constexpr builds the table once at compile time and keeps it alive for the whole run,
  // so the pointer handed to RegisterCallbacks stays valid after this function returns.
  static constexpr auto table = Recorders(std::make_index_sequence<std::size(kCallbackNames)>{});
  RegisterCallbacks(table.data(), table.size());
  // Cleared after binding so a test starts with no recorded calls, whatever an earlier test left
  // behind.
  Calls().clear();
}

// Linear scan returning the first row whose name matches, or nullptr for a name no program
// defines.
inline const CallbackName* FindCallbackName(const std::string& name)
{
  for (const auto& entry : kCallbackNames) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

}  // namespace panels_test
