// Shared fixture of the run-time tests: a fresh run-time, the headless driver and a log of callbacks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "headless.h"
#include "model.h"
#include "ui.h"

namespace uitest {

// Control and item IDs of data/panels.uir.
enum : int {
  MAIN = 1,
  SECOND = 2,
  BTN_READ = 2,
  BTN_WRITE = 4,
  TOGGLE = 6,
  REAL = 10,
  INTEGER = 11,
  RING = 12,
  LIST = 13,
  STRING = 14,
  TEXT = 15,
  LED = 16,
  PROGRESS = 17,
  TAB = 5,
  TIMER_1S = 23,
  TIMER_HALF = 26,
  TABLE = 40,
  ORPHAN = 41,
  FRAME = 42,
  BAR = 43,
  PAGE_NUMERIC = 20,
  PAGE_KEY = 21,
  PAGE_RING = 20,
  PAGE_INIT = 4,
  CALI_TIMER = 30,
  MENU_FILE = 2,
  ITEM_EXIT = 3,
  MENU_LOG = 4,
  ITEM_PV_LOG = 5,
  ITEM_UNBOUND = 6,
  MENU_ADC = 7,
  ITEM_ADC_LOG = 8,
  ITEM_GREYED = 9,
};

// One callback as it arrived.
struct Call {
  std::string kind;  // "ctrl", "panel", "menu"
  int handle;        // panel, or menu bar for menu callbacks
  int id;            // control or item; 0 for panel callbacks
  int event;         // 0 for menu callbacks
  int data1;         // for menu callbacks: the panel
  int data2;
  bool dataWasNull;  // callbackData
  double at;         // driver clock
  bool duringPopup;

  bool operator==(const Call&) const = default;
};

struct Log {
  std::vector<Call> calls;
  int ctrlResult = 0;
  int panelResult = 0;
  std::function<void(const Call&)> onCtrl;
  std::function<void(const Call&)> onPanel;
  std::function<void(const Call&)> onMenu;
  std::function<void(const Call&)> onTick;
};
Log& log();

std::string dataFile(const std::string& name);

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  int loadMain();
  int page(int index);
  std::vector<Call> callsOf(const std::string& kind) const;
  std::vector<double> tickTimes(int control) const;

  ui::HeadlessDriver driver;
  int panel = 0;
  int menuBar = 0;
};

}  // namespace uitest
