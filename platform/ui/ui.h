// The panel run-time's procedural API: what the programs call to load, show and drive panels.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Status codes. Every call returns 0 (or a handle / count) on success and a negative code on
// failure; the reason behind the last failure is kept as text (GetUILastErrorText).
// ---------------------------------------------------------------------------------------------
enum UIStatus {
  UIE_OK = 0,
  UIE_BAD_PANEL = -1,      // no panel or menu bar with that handle
  UIE_BAD_CONTROL = -2,    // no control (or menu item) with that ID on the panel
  UIE_BAD_ATTRIBUTE = -3,  // the attribute does not apply to this kind of control
  UIE_BAD_VALUE = -4,      // value or index out of range, or of the wrong type for the control
  UIE_FILE = -5,           // panel file missing, unreadable or malformed
  UIE_NOT_FOUND = -6,      // no panel with that resource ID in the file
  UIE_NO_DRIVER = -7,      // no view or headless driver installed
};

// ---------------------------------------------------------------------------------------------
// Events delivered to callbacks. eventData1 of EVENT_KEYPRESS is the key code below.
// ---------------------------------------------------------------------------------------------
enum UIEvent {
  EVENT_NONE = 0,
  EVENT_COMMIT = 1,
  EVENT_VAL_CHANGED = 2,
  EVENT_LEFT_CLICK_UP = 3,
  EVENT_KEYPRESS = 4,
  EVENT_TIMER_TICK = 5,
  EVENT_CLOSE = 6,
  EVENT_ACTIVE_TAB_CHANGE = 7,  // eventData1: page left, eventData2: page entered
  EVENT_GOT_FOCUS = 8,
  EVENT_LOST_FOCUS = 9,
};

// Key codes for EVENT_KEYPRESS.
enum UIKey {
  KEY_ESC = 0x0300,
  KEY_ENTER = 0x0301,
  KEY_F1 = 0x0401,  // KEY_F1 + n - 1 is Fn
  KEY_F3 = 0x0403,
  KEY_F4 = 0x0404,
  KEY_F5 = 0x0405,
};

// ---------------------------------------------------------------------------------------------
// Attributes. Integer attributes go through the int overloads, text ones through the text
// overloads, real ones (min, max, interval) through the double overloads.
// ---------------------------------------------------------------------------------------------
enum UIAttribute {
  // controls
  ATTR_DIMMED = 100,          // int 0/1
  ATTR_VISIBLE = 101,         // int 0/1
  ATTR_TEXT_COLOR = 102,      // int 0xRRGGBB
  ATTR_FRAME_COLOR = 103,     // int 0xRRGGBB (rings, list boxes, numerics, strings)
  ATTR_CMD_BUTTON_COLOR = 104,// int 0xRRGGBB (command buttons)
  ATTR_LABEL_TEXT = 105,      // text (controls, tab pages)
  ATTR_ON_TEXT = 106,         // text (toggle buttons, binary switches)
  ATTR_OFF_TEXT = 107,        // text
  ATTR_PRECISION = 108,       // int, digits after the point of a real numeric
  ATTR_MIN_VALUE = 109,       // double (int overload accepted)
  ATTR_MAX_VALUE = 110,       // double (int overload accepted)
  ATTR_ENABLED = 111,         // int 0/1, timers
  ATTR_INTERVAL = 112,        // double seconds, timers
  ATTR_ACTIVE_TAB_PAGE = 113, // int page index, tab controls
  ATTR_MAX_ENTRY_LENGTH = 114,// int, longest text a string/text control holds (default 255)
  ATTR_CTRL_KIND = 115,       // int UIControlKind, read only
  ATTR_NUM_PAGES = 116,       // int, tab controls, read only
  ATTR_TOOLTIP_TEXT = 117,    // text shown when the pointer rests on the control (empty: none)
  ATTR_TEXT_BGCOLOR = 118,    // int 0xRRGGBB or UI_TRANSPARENT, text messages
  ATTR_YAXIS_FIT_TRACES = 119,// int 0/1, strip charts: 1 fits the Y axis to the traces' values alone
                              // (lines beyond them are left out), 0 takes the lines in as well
  // panels
  ATTR_TITLE = 200,           // text
  ATTR_CHARACTER_SET = 201,   // int, see UICharset
  ATTR_CAN_MINIMIZE = 202,    // int 0/1: the window option both programs switch on at start
  ATTR_SIZABLE = 203,         // int 0/1
  // menu bars
  ATTR_CHECKED = 300,         // int 0/1, menu items
  ATTR_MENU_NAME = 301,       // text, menus
  ATTR_ITEM_NAME = 302,       // text, menu items
};

enum UICharset {
  CHARSET_DEFAULT = 1,
  CHARSET_BIG5 = 136,  // Traditional Chinese; only picks a font with the glyphs
};

enum UIControlKind {
  CTRL_NUMERIC = 1,
  CTRL_STRING = 2,
  CTRL_TEXT_MSG = 3,
  CTRL_LED = 4,
  CTRL_TOGGLE = 5,
  CTRL_BINARY_SWITCH = 6,
  CTRL_COMMAND_BUTTON = 7,
  CTRL_RING = 8,
  CTRL_LIST_BOX = 9,
  CTRL_TAB = 10,
  CTRL_TIMER = 11,
  CTRL_TABLE = 12,
  CTRL_DECORATION = 13,  // group frame: no value
  CTRL_STRIP_CHART = 14,
  CTRL_PROGRESS = 15,  // progress bar: an integer from 0 to its maximum, shown only
};

// Colours used across both programs (0xRRGGBB).
enum UIColor {
  UI_BLACK = 0x000000,
  UI_BLUE = 0x0000FF,
  UI_NAVY = 0x000080,
  UI_GREEN = 0x008000,
  UI_RED = 0xFF0000,
  UI_NEUTRAL = 0xECE9D8,
  UI_HIGHLIGHT = 0xFFCC00,
  UI_WHITE = 0xFFFFFF,
  UI_TRANSPARENT = -1,  // a background that lets the panel show through
};

// ---------------------------------------------------------------------------------------------
// Callbacks, bound by the name the panel file gives. Each program registers its table of names
// before it loads a panel; a name with no function is kept and simply not called.
// ---------------------------------------------------------------------------------------------
using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData, int eventData1,
                                int eventData2);
using PanelCallbackPtr = int (*)(int panel, int event, void* callbackData, int eventData1, int eventData2);
using MenuCallbackPtr = void (*)(int menuBar, int menuItem, void* callbackData, int panel);

struct UICallbackEntry {
  const char* name;
  CtrlCallbackPtr ctrl;    // set one of the three
  PanelCallbackPtr panel;
  MenuCallbackPtr menu;
};

// Adds (or replaces) named callbacks. `count` entries of `table`.
void RegisterCallbacks(const UICallbackEntry* table, std::size_t count);
void ClearCallbackRegistry();

// ---------------------------------------------------------------------------------------------
// Panels
// ---------------------------------------------------------------------------------------------
// Loads panel `panelResourceId` of the panel file as a top-level panel (parent 0). Returns a
// panel handle (> 0) or a negative UIStatus; the reason names the file and the place.
int LoadPanel(int parentPanel, const char* fileName, int panelResourceId);
// The programs call this once at start: from then on a relative panel file name is found from the
// folder of the running executable (symbolic links resolved) instead of the working folder, so a
// panel file that a user puts beside the working folder binds nothing. Returns 0, or a negative
// UIStatus when the folder cannot be found; every later load of a relative name then fails and
// says why. Without the call (tests, tools) the working folder is used.
int LoadPanelsFromProgramFolder(void);
// Shows the panel and brings its window to the front, also when it is shown already.
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int GetPanelMenuBar(int panel);  // menu bar handle (> 0) or negative
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int* pageHandle);
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, const char* text);
int GetPanelAttribute(int panel, int attribute, int* value);
int GetPanelAttribute(int panel, int attribute, char* text);  // buffer of 256 bytes
int SetPanelCharacterSet(int panel, int charset);

// ---------------------------------------------------------------------------------------------
// Control values. Numerics keep the value they are given; precision only changes how it is shown
// and how typed input is rounded. Rings and list boxes: SetCtrlVal selects the item with that
// value (a value not among the items leaves the selection as it was); GetCtrlVal gives the
// selected item's value. Text getters copy at most ATTR_MAX_ENTRY_LENGTH bytes plus the zero
// (never half a UTF-8 character). An int read of a real numeric drops the fraction toward zero;
// an integer numeric given a real keeps the nearest integer. LEDs, toggles and switches hold 0/1.
// ---------------------------------------------------------------------------------------------
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char* text);
// Called after SetCtrlVal has changed a control's value, whoever called it: a program can follow
// what reaches a status line from any of its modules. One watch per control; nullptr removes it.
using CtrlValueWatch = void (*)(int panel, int control, void* data);
int WatchCtrlVal(int panel, int control, CtrlValueWatch watch, void* data);
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, double* value);
int GetCtrlVal(int panel, int control, float* value);
int GetCtrlVal(int panel, int control, char* text);
int GetCtrlVal(int panel, int control, std::string* text);

int SetCtrlIndex(int panel, int control, int index);
int GetCtrlIndex(int panel, int control, int* index);  // -1 when the list is empty
int InsertListItem(int panel, int control, int index, const char* label, int value);  // -1 appends
int DeleteListItem(int panel, int control, int index, int count);  // count -1: to the end
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int* count);
int GetLabelFromIndex(int panel, int control, int index, char* label);  // buffer of 256 bytes
int GetValueFromIndex(int panel, int control, int index, int* value);

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* text);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);
int GetCtrlAttribute(int panel, int control, int attribute, double* value);
int GetCtrlAttribute(int panel, int control, int attribute, char* text);  // buffer of 256 bytes

int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int value);
int SetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, const char* text);
int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, int* value);
int GetTabPageAttribute(int panel, int tabControl, int pageIndex, int attribute, char* text);

// Tables: cells addressed by a point whose x is the column and y the row, both from 1.
struct Point {
  int x;
  int y;
};
Point MakePoint(int x, int y);
int SetTableCellVal(int panel, int control, Point cell, int value);
int SetTableCellVal(int panel, int control, Point cell, double value);
int GetTableCellVal(int panel, int control, Point cell, int* value);
int GetTableCellVal(int panel, int control, Point cell, double* value);
// Text cells: a cell holds either a number or a text (at most 255 bytes); the last Set decides,
// and a Get of the other type fails. The text Get needs a buffer of 256 bytes.
int SetTableCellVal(int panel, int control, Point cell, const char* text);
int GetTableCellVal(int panel, int control, Point cell, char* text);
int SetTableCellAttribute(int panel, int control, Point cell, int attribute, int value);
int GetTableCellAttribute(int panel, int control, Point cell, int attribute, int* value);
// A column's caption in the header (ATTR_LABEL_TEXT, columns from 1; 256-byte buffer for Get).
int SetTableColumnAttribute(int panel, int control, int column, int attribute, const char* text);
int GetTableColumnAttribute(int panel, int control, int column, int attribute, char* text);
// Rows added before row `index` (from 1; -1 appends), empty numeric cells; rows deleted from
// `index` on (`count` -1: every row from there to the end). At most 10000 rows.
int InsertTableRows(int panel, int control, int index, int count);
int DeleteTableRows(int panel, int control, int index, int count);
// Makes the cell the active one: it is selected and scrolled into view (a log's newest row).
// Rows deleted above it move it up with its row; deleting its own row leaves no active cell.
int SetActiveTableCell(int panel, int control, Point cell);
int GetNumTableRows(int panel, int control, int* rows);
int GetActiveTableCell(int panel, int control, Point* cell);

// ---------------------------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------------------------
int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, int value);
int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, const char* text);
int GetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, int* value);
int GetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, char* text);  // 256 bytes
int DiscardMenu(int menuBar, int menuId);  // removes a whole menu with its items
int DiscardSubMenu(int menuBar, int menuId);  // the same, under the run-time's other name

// ---------------------------------------------------------------------------------------------
// Callbacks, popups and the loop
// ---------------------------------------------------------------------------------------------
int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2, int* returnValue);
int CallPanelCallback(int panel, int event, int eventData1, int eventData2, int* returnValue);
// Modal: no timer ticks and no user input reach callbacks while it is open.
int MessagePopup(const char* title, const char* message);
// Modal like MessagePopup, with the buttons Yes and No (No is the default). Returns 1 for Yes, 0
// for No, for a closed box or when no view can ask.
int ConfirmPopup(const char* title, const char* message);
// The same question with Yes as the default button: Enter answers Yes, Escape and the close box
// No. For a question the user has just asked for, where Yes is the expected answer.
int ConfirmPopupYesDefault(const char* title, const char* message);
// Marks a long operation inside a callback (on 1, off 0): the view shows a wait cursor, and the
// clicks and keys that arrive while it is on are dropped when it goes off, never delivered
// afterwards. Timer ticks are not affected. Calls nest; the outermost off ends the operation.
void SetWaitCursor(int on);
// File selection, modal like MessagePopup. FileSelectPopup puts the chosen path into pathName
// (MAX_PATHNAME_LEN bytes) and returns VAL_EXISTING_FILE_SELECTED, VAL_NEW_FILE_SELECTED (a save
// to a name not yet taken) or VAL_NO_FILE_SELECTED when the user cancels; negative on failure.
// fileTypeList is a pattern list such as "*.txt;*.csv"; buttonLabel VAL_SAVE_BUTTON asks for a
// file to write (the view confirms replacing one), anything else for one to read.
// MultiFileSelectPopup gives any number of existing files in paths.
enum UIFileSelect { VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2 };
enum UIFileButton { VAL_SELECT_BUTTON = 0, VAL_SAVE_BUTTON = 1, VAL_OK_BUTTON = 2, VAL_LOAD_BUTTON = 3 };
constexpr std::size_t MAX_PATHNAME_LEN = 4096;
int FileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec, const char* fileTypeList,
                    const char* title, int buttonLabel, int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char* pathName);
int MultiFileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec, const char* fileTypeList,
                         const char* title, int restrictDirectory, int restrictExtension,
                         std::vector<std::string>* paths);
int RunUserInterface();            // returns the code given to QuitUserInterface
int QuitUserInterface(int code);
// The signal (SIGTERM, SIGINT, SIGHUP) that ended the loop, 0 when none did. Such a signal ends
// RunUserInterface with 128 + the signal, so that the program can close its port and return;
// from then on popups return at once (a question as No) and no file is asked for.
int GetStopSignal(void);
// Paints pending changes of the view at once without handling input or timers (progress bars).
void ProcessDrawEvents();

// The clock timers run on, in seconds: what a time stamp of the program's own events uses so
// that it moves with the timers (a test's clock, the view's steady clock).
double Timer(void);

// ---------------------------------------------------------------------------------------------
// Strip charts: traces plotted point by point against time in seconds since the epoch (the view
// shows the local time of day). A value that is NaN or infinite leaves a gap in its trace. Traces are
// numbered from 1 in the order of the panel file. Each trace keeps at most the chart's point
// limit; the oldest points go first.
// ---------------------------------------------------------------------------------------------
enum UIDataType { VAL_DOUBLE = 0, VAL_FLOAT = 1, VAL_INTEGER = 2 };
enum UITraceAttribute {
  ATTR_TRACE_COLOR = 400,      // int 0xRRGGBB
  ATTR_TRACE_VISIBLE = 401,    // int 0/1
  ATTR_TRACE_LG_TEXT = 402,    // text: the trace's name in the legend
  ATTR_TRACE_UNIT = 403,       // text shown after the value at the trace's end
  ATTR_TRACE_PRECISION = 404,  // int 0 to 15: digits after the point of that value
};
// Plots numberOfPoints values, one per trace in turn (a multiple of the trace count), taken from
// yArray at startingIndex and every (skipCount + 1)th element after it. PlotStripChart puts each
// round one second after the newest point; PlotStripChartAt puts them all at `time` (rounds
// later in the array one second apart). Times must not go back.
int PlotStripChart(int panel, int control, const void* yArray, int numberOfPoints, int startingIndex, int skipCount,
                   int dataType);
int PlotStripChartAt(int panel, int control, double time, const void* yArray, int numberOfPoints, int startingIndex,
                     int skipCount, int dataType);
int ClearStripChart(int panel, int control);  // every point; traces and lines stay
int SetTraceAttribute(int panel, int control, int trace, int attribute, int value);
int SetTraceAttribute(int panel, int control, int trace, int attribute, const char* text);
int GetTraceAttribute(int panel, int control, int trace, int attribute, int* value);
int GetTraceAttribute(int panel, int control, int trace, int attribute, char* text);  // 256 bytes
// A horizontal dashed line at y in the trace's colour, shown while the trace is (a set point);
// `number` tells a trace's lines apart. A y of NaN removes the line.
int SetStripChartLine(int panel, int control, int trace, int number, double y, const char* label);
// The time window shown: `span` seconds ending at `end`; an end of NaN follows the newest point.
// GetStripChartWindow gives the end shown now and whether it follows the newest point (1 or 0).
int SetStripChartWindow(int panel, int control, double end, double span);
int GetStripChartWindow(int panel, int control, double* end, double* span, int* following);

const char* GetUILastErrorText();
