// A driver without windows for tests: a clock the test moves, user actions as calls, popups recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model.h"

namespace ui {

class HeadlessDriver : public Driver {
 public:
  struct Popup {
    std::string title;
    std::string message;
    bool question = false;  // a ConfirmPopup
    bool yesDefault = false;  // a ConfirmPopupYesDefault: Enter answers Yes
  };
  using Step = std::function<void(HeadlessDriver&)>;

  HeadlessDriver();   // installs itself as the current driver
  ~HeadlessDriver() override;  // uninstalls itself

  // Clock. advance() moves the clock forward, firing every enabled timer at its due time in
  // order; a tick may spend() time, and the timer's next tick is one interval after it returns.
  double now() const override { return clock_; }
  void advance(double seconds);
  void spend(double seconds);

  // User actions, delivered exactly as the Qt view delivers them. Each returns the callback's
  // result.
  int press(int panel, int control);                          // command button: commit
  int typeNumber(int panel, int control, double typed);       // rounded, clamped, committed
  int typeText(int panel, int control, const std::string& typed);
  int selectIndex(int panel, int control, int index);         // ring, list box: commit
  int setState(int panel, int control, int state);            // toggle, switch: commit
  int clickUp(int panel, int control);                        // left-click-up event
  // A function key bound to a control commits it (a toggle flips first); any key, bound or
  // not, also reaches the panel callback as a key press event.
  int pressKey(int panel, int keyCode);
  void pickMenu(int menuBar, int itemId);
  void selectTab(int panel, int tabControl, int page);       // active-tab-page change event
  int selectCell(int panel, int control, int row, int column = 1);  // table: value-changed event
  int openCell(int panel, int control, int row, int column = 1);    // table, double click: commit
  int close(int panel);                                       // the close box

  // Popups: recorded in order; the optional handler runs while the popup is open (timers do
  // not tick meanwhile, even if the handler spends time).
  const std::vector<Popup>& popups() const { return popups_; }
  void clearPopups() { popups_.clear(); }
  void onPopup(std::function<void(const Popup&)> handler) { popupHandler_ = std::move(handler); }
  // The answer every ConfirmPopup gets: No (false) unless a test says otherwise.
  void answerQuestions(bool yes) { answer_ = yes; }
  // Whether a long operation (SetWaitCursor) is running now; the handler runs as it starts (true)
  // and ends (false), so a test sees the panel as the user does meanwhile.
  bool waiting() const { return waiting_; }
  void onWaitCursor(std::function<void(bool)> handler) { waitHandler_ = std::move(handler); }

  // Loop. Steps queued with script() run inside run(), in order, until a callback quits or the
  // steps run out (run() then returns -1 and quitRequested() stays false). Steps left after a
  // quit are dropped; a step may queue further steps.
  void script(Step step) { steps_.push_back(std::move(step)); }
  int run() override;
  void quit(int code) override;
  bool quitRequested() const { return quitRequested_; }
  int quitCode() const { return quitCode_; }

  void popup(const std::string& title, const std::string& message) override;
  int confirm(const std::string& title, const std::string& message) override;
  int confirmYesDefault(const std::string& title, const std::string& message) override;
  void waitCursor(bool on) override {
    waiting_ = on;
    if (auto handler = waitHandler_; handler) handler(on);
  }

  // File popups: recorded in order; the answer is the handler's (cancel without one).
  const std::vector<FileRequest>& fileRequests() const { return fileRequests_; }
  void onFileSelect(std::function<std::vector<std::string>(const FileRequest&)> handler) {
    fileHandler_ = std::move(handler);
  }
  std::vector<std::string> selectFiles(const FileRequest& request) override;

  // Print requests: recorded in order; the handler's answer is the PDF file the document is
  // printed into ("" cancels, as does having no handler).
  const std::vector<PrintRequest>& printRequests() const { return printRequests_; }
  void onPrint(std::function<std::string(const PrintRequest&)> handler) { printHandler_ = std::move(handler); }
  int choosePrinter(PrintRequest& request) override;

 private:
  double clock_ = 0.0;
  std::vector<Popup> popups_;
  std::function<void(const Popup&)> popupHandler_;
  bool answer_ = false;
  bool waiting_ = false;
  std::function<void(bool)> waitHandler_;
  std::vector<FileRequest> fileRequests_;
  std::function<std::vector<std::string>(const FileRequest&)> fileHandler_;
  std::vector<PrintRequest> printRequests_;
  std::function<std::string(const PrintRequest&)> printHandler_;
  std::vector<Step> steps_;
  bool quitRequested_ = false;
  int quitCode_ = 0;
};

}  // namespace ui
