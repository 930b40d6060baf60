// The panel model behind the run-time API, and the interface a view or driver implements.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui.h"

namespace ui {

struct ListItem {
  std::string label;
  int value = 0;
};

struct TabPage {
  std::string label;
  bool visible = true;
  bool dimmed = false;
  int panel = 0;  // handle of the child panel that holds the page's controls
};

struct MenuItem {
  int id = 0;
  std::string name;
  std::string callbackName;
  bool checkable = false;
  bool checked = false;
  bool dimmed = false;
  bool separator = false;
};

struct Menu {
  int id = 0;
  std::string name;
  bool dimmed = false;
  std::vector<MenuItem> items;
};

struct MenuBar {
  int handle = 0;
  int panel = 0;  // panel that owns it
  std::vector<Menu> menus;
};

// What a screen and a timer can take. Panel files beyond these are refused at load: a size of
// millions of pixels makes the view allocate without end, and a timer interval past what the view's
// timers can count would wrap to a tight loop.
inline constexpr int kMaxPixelSize = 16384;       // width, height
inline constexpr int kMaxPixelOffset = 16384;     // left, top either way
inline constexpr double kMaxTimerInterval = 86400.0;  // a day, in seconds
inline constexpr double kMinTimerInterval = 0.001;    // what the view's millisecond timers can do
inline constexpr int kMaxTabNesting = 8;          // tab controls inside tab pages
inline constexpr int kMaxFontSize = 200;          // points

struct Geometry {
  int left = 0;
  int top = 0;
  int width = 0;   // 0: the view picks a size that fits the content
  int height = 0;
};

// A trace of a strip chart: its points (time, value; NaN is a gap) and how it is shown.
struct StripTrace {
  std::string name;
  std::string unit;
  int color = UI_BLUE;
  bool visible = true;
  int precision = 2;
  std::vector<double> times;
  std::vector<double> values;
};

// A horizontal line across a strip chart (a set point), shown with its trace.
struct StripLine {
  int trace = 1;   // from 1
  int number = 1;  // tells the lines of one trace apart
  double y = 0.0;
  std::string label;
};

inline constexpr int kMaxTableRows = 10000;
// Cell edits of a table a view can catch up on without drawing the table afresh.
inline constexpr std::size_t kTableEditLog = 512;
inline constexpr int kMaxTableColumns = 1000;

inline constexpr int kMaxStripTraces = 16;
inline constexpr int kMaxStripPoints = 1000000;      // per trace
inline constexpr double kMaxStripSpan = 366.0 * 86400.0;  // a year, in seconds

struct Control {
  int id = 0;
  UIControlKind kind = CTRL_DECORATION;
  Geometry geometry;
  std::string label;           // caption (label of inputs, caption of buttons, frame title)
  std::string tooltip;         // shown when the pointer rests on the control; empty: none
  std::string callbackName;
  std::string shortcut;        // "F3", "F4", "F5" or empty: the key commits the control
  bool visible = true;
  bool dimmed = false;
  bool indicator = false;      // shows values, takes no input
  int textColor = UI_BLACK;
  int frameColor = UI_NEUTRAL;
  int buttonColor = UI_NEUTRAL;
  int fontSize = 0;            // 0: the view's default
  int maxEntryLength = 255;
  // Text messages: the background (UI_TRANSPARENT: the panel's), and a place in the strip along
  // the window's bottom edge instead of the panel's scrolled area.
  int backgroundColor = UI_TRANSPARENT;
  bool docked = false;
  CtrlValueWatch valueWatch = nullptr;  // called after the program changed the value
  void* valueWatchData = nullptr;

  // numeric
  bool isInteger = false;
  double value = 0.0;          // numeric value as given, never rounded by precision
  int precision = 0;
  double minValue = -1e9;
  double maxValue = 1e9;

  // string / text message
  std::string text;

  // LED, toggle, binary switch
  int state = 0;
  std::string onText;
  std::string offText;
  int onColor = 0x00C000;      // LED lamp colour when on

  // ring / list box
  std::vector<ListItem> items;
  int selected = -1;           // -1: empty list

  // tab control
  std::vector<TabPage> pages;
  int activePage = 0;

  // timer
  double interval = 1.0;       // seconds
  bool enabled = false;
  double nextDue = 0.0;        // driver clock time of the next tick while enabled

  // table
  int rows = 0;
  int columns = 0;
  // Double-ended, so a log that drops its oldest rows as it appends new ones costs the same at
  // any length.
  std::deque<double> cells;   // row-major, rows * columns
  std::deque<std::string> cellTexts;  // row-major like cells: the text of a text cell
  std::deque<int> cellHoldsText;      // row-major like cells, 0/1: the cell shows its text
  std::vector<std::string> columnLabels;  // one per column, empty: the view's default caption
  std::deque<int> cellTextColors;  // row-major like cells (ATTR_TEXT_COLOR of a cell)
  std::deque<int> cellDimmed;      // row-major like cells (ATTR_DIMMED of a cell), 0/1
  int activeRow = 0;                // the active cell, shown and scrolled into view (0: none)
  int activeColumn = 0;
  // What changed, so a view touches only that: rows carry consecutive serial numbers (row 1 has
  // firstRowSerial) while rows are only appended at the end and dropped at the front; any other
  // insertion or deletion counts in reshapes, after which a view draws the table afresh. Each
  // edit of a cell's value or attributes is logged with its row's serial under a rising number;
  // only the newest kTableEditLog are kept, and a view that missed older ones draws afresh.
  long long firstRowSerial = 1;
  long long reshapes = 0;
  long long cellEditSeq = 0;
  std::deque<std::pair<long long, long long>> cellEdits;  // (edit number, row serial)

  // strip chart
  std::vector<StripTrace> traces;
  std::vector<StripLine> lines;
  int maxPoints = 10000;       // per trace
  double span = 60.0;          // seconds shown
  double windowEnd = 0.0;      // right edge when not following
  bool following = true;       // the right edge is the newest point
  bool fitTraces = false;      // the Y axis fits the traces alone, not the lines
};

struct Panel {
  int handle = 0;
  int resourceId = 0;
  int parent = 0;              // 0 for a top-level panel, else the panel holding the tab page
  int tabControl = 0;          // for a tab page: the tab control's ID on the parent
  int pageIndex = -1;          // for a tab page: its index
  std::string name;
  std::string title;
  std::string sourceFile;
  std::string callbackName;
  Geometry geometry;
  bool displayed = false;
  int charset = CHARSET_DEFAULT;
  bool canMinimize = false;
  bool sizable = false;
  int menuBar = 0;
  std::vector<Control> controls;

  Control* find(int id);
  const Control* find(int id) const;
};

// What changed, for views that mirror the model.
enum class Change {
  Value,      // value, text, state, selection, cells
  Items,      // ring or list items, tab pages
  Attribute,  // colours, dimming, visibility, label, on/off text, precision, limits
  Timer,      // enabled or interval
  Panel,      // panel attributes, displayed or hidden
  Raised,     // DisplayPanel on the panel: it comes to the front, also when already shown
  Menu,       // menu bar names, check marks, menus removed
  Discarded,  // the panel (and its tab pages) is gone
};

// A view (the Qt widgets) or a headless driver. The run-time owns the model; the driver shows
// it and turns user actions and timer expiry into events through the Dispatch functions below.
// What a file selection popup asks the view for.
struct FileRequest {
  std::string title;
  std::string directory;    // where the dialog opens
  std::string defaultName;  // the name offered (a save) or the pattern shown
  std::string filter;       // "*.txt;*.csv"
  bool save = false;        // a file to write, which need not exist
  bool multiple = false;    // any number of existing files
};

// A document to print. The view shows its print dialog on the renderer's printer (printer is the
// QPrinter the document is drawn on afterwards); a driver without a dialog may name a PDF file
// that the document is printed into instead.
struct PrintRequest {
  std::string title;
  void* printer = nullptr;
  std::string pdfFile;
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual void panelLoaded(int /*panel*/) {}
  virtual void changed(int /*panel*/, int /*control*/, Change /*what*/) {}
  virtual void menuChanged(int /*menuBar*/) {}
  // Runs the loop until QuitUserInterface; returns its code.
  virtual int run() = 0;
  virtual void quit(int code) = 0;
  virtual void popup(const std::string& title, const std::string& message) = 0;
  // A question with Yes and No: 1 for Yes, 0 for No. A driver that cannot ask shows the message
  // and answers No, so nothing irreversible happens unasked.
  virtual int confirm(const std::string& title, const std::string& message) {
    popup(title, message);
    return 0;
  }
  // The same question with Yes as the default (Enter) and No on Escape.
  virtual int confirmYesDefault(const std::string& title, const std::string& message) {
    return confirm(title, message);
  }
  // A long operation starts (true) or ends (false); see SetWaitCursor.
  virtual void waitCursor(bool /*on*/) {}
  // The chosen paths, none when the user cancels. A driver without file dialogs cancels.
  virtual std::vector<std::string> selectFiles(const FileRequest& /*request*/) { return {}; }
  // 1 when a printer (or pdfFile) was chosen, 0 when the user cancelled. A driver without a print
  // dialog cancels.
  virtual int choosePrinter(PrintRequest& /*request*/) { return 0; }
  virtual void processDrawEvents() {}
  virtual double now() const = 0;  // seconds, the clock timers run on
};

// Installs the driver that the API uses (nullptr removes it). The run-time does not own it.
// Enabled timers are rescheduled one interval after the new driver's now().
// panelLoaded() is called once per LoadPanel, for the loaded panel (its tab pages come with it);
// changed(panel, 0, Change::Panel / Change::Discarded) reports panel-level changes, the latter
// after the panel and its tab pages have left the model.
void SetDriver(Driver* driver);
Driver* CurrentDriver();

// Model access for drivers and tests.
Panel* FindPanel(int handle);
std::vector<int> PanelHandles();
MenuBar* FindMenuBar(int handle);

// Discards every panel, menu bar and the last error: a fresh run-time for the next test.
void ResetRuntime();

// Event delivery, used by drivers exactly as a user's action arrives. Each returns the
// callback's result (0 when there is none). While a modal popup is open they deliver nothing;
// a control event also goes nowhere when the control, or the tab page and tab control it sits
// on, is hidden or dimmed. Menu picks skip dimmed menus and items and call the item's callback
// with (menu bar, item, nullptr, the panel owning the bar).
int DispatchControlEvent(int panel, int control, int event, int eventData1 = 0, int eventData2 = 0);
int DispatchPanelEvent(int panel, int event, int eventData1 = 0, int eventData2 = 0);
void DispatchMenuPick(int menuBar, int itemId);
// A timer that is due: runs its tick and schedules the next one an interval after the tick
// returns, so a long tick never piles up ticks.
// While a popup is open the tick is deferred: the timer stays due, and when the popup closes the
// driver hears changed(panel, timer, Change::Timer) so it can fire it.
void DispatchTimerTick(int panel, int control);
bool ModalOpen();

// Timers for drivers that keep one clock: the earliest due time of any enabled timer (nullopt
// when none runs), and a pass that fires every timer due at now(), earliest first. Returns the
// number of ticks run (0 while a popup is open).
std::optional<double> NextTimerDue();
int DispatchDueTimers();

// User input helpers shared by drivers: set the value as the user would (typed numbers are
// rounded half away from zero to the control's precision, integers to whole numbers, and
// clamped to its limits; typed text is cut to the max entry length), then send
// EVENT_VAL_CHANGED if the value changed and EVENT_COMMIT in any case. Nothing happens for
// indicators, for controls a user cannot reach (hidden or dimmed, see above) or under a popup.
// UserSelectTabPage skips hidden or dimmed pages and the page already shown; otherwise the tab
// control's callback gets EVENT_ACTIVE_TAB_CHANGE with the page left and the page entered.
void UserSetNumeric(int panel, int control, double typed);
void UserSetText(int panel, int control, const std::string& typed);
void UserSelectIndex(int panel, int control, int index);
void UserSetState(int panel, int control, int state);
void UserSelectTabPage(int panel, int tabControl, int page);
// A table's cell (row and column from 1) chosen by the user: it becomes the active cell, and the
// callback gets EVENT_VAL_CHANGED when that changed. Opening it (a double click) commits too.
void UserSelectTableCell(int panel, int control, int row, int column);
void UserOpenTableCell(int panel, int control, int row, int column);
// A click on a button (a toggle or switch flips first), then commit; returns the callback's result.
int UserPress(int panel, int control);
// A key pressed in the panel: the panel callback gets EVENT_KEYPRESS with the key code first (a
// non-zero result swallows the key), then a control of the panel or its tab pages bound to that
// key by its shortcut is pressed. Returns the control's result if one was pressed, else the
// panel callback's.
int UserKey(int panel, int keyCode);

// What a strip chart shows, for views: the time window [*from, *to] (following the newest point
// or fixed), and the text at the end of a trace: its newest value with the trace's precision and
// unit, empty when the trace has no point or ends in a gap.
void StripChartWindow(const Control& chart, double* from, double* to);
std::string StripChartEndLabel(const StripTrace& trace);

// The text a numeric shows: integers plainly, reals with the control's precision.
std::string FormatNumeric(const Control& control);

}  // namespace ui
