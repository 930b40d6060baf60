// LoadPanel: reads a JSON panel file into the model, or says which place of the file is wrong.
#include <algorithm>
#include <array>

#include "input_file.h"
#include "util.h"
#include "json_keys.h"
#include "runtime.h"

namespace ui {
namespace {

using namespace panel_file;
using detail::rt;

// The shipped files are tens of kilobytes; a file far past that is not a panel file.
constexpr std::size_t kMaxPanelFileBytes = 16u << 20;

// Keys each object may hold; a key outside its list is a typing mistake that would otherwise
// be ignored silently (a misspelt "callback" leaves a button dead).
constexpr std::array kPanelKeys{"id", "name", "title", "left", "top", "width", "height", "callback", "menubar",
                                "controls", "charset", "can_minimize", "sizable"};
// Keys every control may hold whatever its kind; the kind's own keys from kKindKeys are allowed on
// top of these.
constexpr std::array kCommonKeys{"id", "kind", "left", "top", "width", "height", "label", "callback", "shortcut",
                                 "visible", "dimmed", "indicator", "text_color", "frame_color", "button_color",
                                 "font_size"};

// One kind and the extra keys it allows; five slots because checkKeys takes an extra list of
// exactly that size.
struct KindKeys {
  UIControlKind kind;
  std::array<const char*, 5> keys;  // unused slots are nullptr
};
// Kinds with no keys of their own, such as command buttons, have all five slots nullptr, which
// listed skips.
constexpr std::array<KindKeys, 15> kKindKeys{{
    {CTRL_NUMERIC, {"data", "value", "precision", "min", "max"}},
    {CTRL_STRING, {"value", "max_length"}},
    {CTRL_TEXT_MSG, {"value", "max_length", "bg_color", "dock"}},
    {CTRL_LED, {"value", "on_color"}},
    {CTRL_TOGGLE, {"value", "on_text", "off_text"}},
    {CTRL_BINARY_SWITCH, {"value", "on_text", "off_text"}},
    {CTRL_COMMAND_BUTTON, {}},
    {CTRL_RING, {"items", "index"}},
    {CTRL_LIST_BOX, {"items", "index"}},
    {CTRL_TAB, {"pages", "index"}},
    {CTRL_TIMER, {"interval", "enabled"}},
    {CTRL_TABLE, {"rows", "columns", "column_labels"}},
    {CTRL_DECORATION, {}},
    {CTRL_STRIP_CHART, {"traces", "span", "max_points"}},
    {CTRL_PROGRESS, {"value", "max"}},
}};
// Allowed keys for nested objects: strip-chart traces, tab pages, ring and list items, the menu
// bar, its menus and their items.
constexpr std::array kTraceKeys{"name", "color", "unit", "precision", "visible"};
constexpr std::array kPageKeys{"label", "visible", "dimmed", "controls"};
constexpr std::array kItemKeys{"label", "value"};
constexpr std::array kMenuBarKeys{"menus"};
constexpr std::array kMenuKeys{"id", "name", "dimmed", "items"};
constexpr std::array kMenuItemKeys{"id", "name", "callback", "checkable", "checked", "dimmed", "separator"};

// Builds one panel, its tab pages and its menu bar without touching the run-time: handles come
// from its own counter and objects stay in built_ and bar_ until commit. Any failed check throws
// LoadError out of the build, so LoadPanel reaches commit only when panel returned.
class Loader {
 public:
  // firstHandle is the run-time's next free handle; handles are handed out in reading order from
  // there.
  Loader(int firstHandle, std::string file) : next_(firstHandle), file_(std::move(file)) {}

  // LoadPanel calls it once per Loader; the panel takes the first handle, which topHandle reports.
  // The menu bar is read before the controls, so with nextHandle 7 and a menu bar the panel is 7,
  // the bar 8 and a first tab page 9.
  void panel(const json& object, int parent, int resourceId)
  {
    const std::string place = "panel " + std::to_string(resourceId);
    checkKeys(object, kPanelKeys, place);
    auto p = newPanel(parent);
    top_ = p->handle;
    p->resourceId = resourceId;
    p->name = textKey(object, "name", place);
    p->title = textKey(object, "title", place);
    p->callbackName = textKey(object, "callback", place);
    p->geometry = geometry(object, place);
    p->charset = intKey(object, "charset", place, CHARSET_DEFAULT);
    // Only the two known character sets pass; tab pages copy this value.
    if (p->charset != CHARSET_DEFAULT && p->charset != CHARSET_BIG5) reject(place, "unknown character set");
    p->canMinimize = boolKey(object, "can_minimize", place, false);
    p->sizable = boolKey(object, "sizable", place, false);
    if (const json* bar = member(object, "menubar")) p->menuBar = menuBar(*bar, p->handle, place);
    controls(*p, object, place, 0);
  }

  int topHandle() const { return top_; }


  // Hands the built panels to the run-time; only a load that got through every check gets here.
  void commit()
  {
    // Loader writes rt().nextHandle only here, so handles used by a refused load are not taken
    // from the run-time's counter.
    rt().nextHandle = next_;
    // Panels move into the run-time keyed by handle; built_ holds empty pointers afterwards.
    for (auto& p : built_) rt().panels.emplace(p->handle, std::move(p));
    if (bar_) rt().menuBars.emplace(bar_->handle, std::move(bar_));
  }

 private:
  // Written by controls before each control is read and consulted by dock.
  int depth_ = 0;  // tab pages around the control being read
  // built_ keeps ownership; the returned pointer stays valid while the Loader lives, since growing
  // the vector moves the unique_ptr and not the Panel.
  Panel* newPanel(int parent)
  {
    auto p = std::make_unique<Panel>();
    p->handle = next_++;
    p->parent = parent;
    p->sourceFile = file_;
    built_.push_back(std::move(p));
    return built_.back().get();
  }

  // "dock": "bottom" puts a text message into the strip along the window's bottom edge, which
  // stays in sight however the window is sized; only a window has such an edge, not a tab page.
  bool dock(const json& object, const std::string& place)
  {
    const json* v = member(object, "dock");
    if (v == nullptr) return false;
    if (!v->is_string() || v->get<std::string>() != "bottom") reject(place, "key \"dock\" must be \"bottom\"");
    // depth_ above 0 means the control lies on a tab page.
    if (depth_ > 0) reject(place, "a control on a tab page cannot be docked; only a window has a bottom edge");
    return true;
  }

  // Missing keys give 0; sizes must be 0 to kMaxPixelSize and positions within plus or minus
  // kMaxPixelOffset.
  Geometry geometry(const json& object, const std::string& place)
  {
    Geometry g;
    g.left = intKey(object, "left", place, 0);
    g.top = intKey(object, "top", place, 0);
    g.width = intKey(object, "width", place, 0);
    g.height = intKey(object, "height", place, 0);
    if (g.width < 0 || g.height < 0) reject(place, "width and height must not be negative");
    if (g.width > kMaxPixelSize || g.height > kMaxPixelSize) {
      reject(place, "width and height must be at most " + std::to_string(kMaxPixelSize) + " pixels");
    }
    const auto far = [](int v) { return v < -kMaxPixelOffset || v > kMaxPixelOffset; };
    if (far(g.left) || far(g.top)) {
      reject(place, "left and top must be -" + std::to_string(kMaxPixelOffset) + " to " +
                        std::to_string(kMaxPixelOffset) + " pixels");
    }
    return g;
  }

  // depth counts the tab pages this list lies in: each level is a panel of the view and a level of
  // recursion here, so a file nested thousands deep must be refused before it exhausts the stack.
  void controls(Panel& panel, const json& object, const std::string& place, int depth)
  {
    // The outer panel is depth 0 and each tab page one more, so kMaxTabNesting levels of tabs are
    // still accepted.
    if (depth > kMaxTabNesting) {
      reject(place, "tab controls nested more than " + std::to_string(kMaxTabNesting) + " deep");
    }
    const json& list = arrayKey(object, "controls", place);
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Before the ID is known the place names the entry by its 1-based position; after it, by the
      // ID, e.g. "panel 5, control 12".
      const std::string entry = place + ", control entry " + std::to_string(i + 1);
      requireObject(list[i], entry);
      const int id = requiredInt(list[i], "id", entry);
      const std::string where = place + ", control " + std::to_string(id);
      if (id <= 0) reject(where, "control ID must be positive");
      // IDs are unique per panel; a tab page is a panel of its own, so a page's controls are
      // checked only against that page.
      if (panel.find(id) != nullptr) reject(where, "duplicate control ID " + std::to_string(id));
      // Reset for each control rather than once per list, because reading an earlier tab's pages
      // in this list left depth_ at their deeper level.
      depth_ = depth;
      panel.controls.push_back(control(list[i], id, where));
      // Tab pages become panels after the control is in place, so its page handles can be set.
      if (panel.controls.back().kind == CTRL_TAB) {
        // The pages are read with depth + 1, then the loop goes on with this list's next control.
        pages(panel, list[i], id, place + ", tab control " + std::to_string(id), depth + 1);
      }
    }
  }

  Control control(const json& object, int id, const std::string& place)
  {
    Control c;
    c.id = id;
    // An absent kind reads as empty text and gets its own message.
    const std::string kindText = textKey(object, "kind", place);
    if (kindText.empty()) reject(place, "missing key \"kind\"");
    auto kind = detail::kindFromFileName(kindText);
    if (!kind) reject(place, "unknown kind \"" + kindText + "\"");
    c.kind = *kind;
    // Starts from the first entry; the loop below replaces it with the entry whose kind matches.
    const auto* extra = &kKindKeys[0].keys;
    for (const auto& k : kKindKeys) {
      if (k.kind == c.kind) extra = &k.keys;
    }
    // Keys are checked before any value is read, so a misspelt key is reported first even when
    // other values are also wrong.
    checkKeys(object, kCommonKeys, place, extra);

    c.geometry = geometry(object, place);
    c.label = textKey(object, "label", place);
    c.callbackName = textKey(object, "callback", place);
    c.shortcut = textKey(object, "shortcut", place);
    // shortcutKey returns 0 for any name other than F1 to F12.
    if (!c.shortcut.empty() && shortcutKey(c.shortcut) == 0) {
      reject(place, "unknown shortcut \"" + c.shortcut + "\" (F1 to F12)");
    }
    c.visible = boolKey(object, "visible", place, true);
    c.dimmed = boolKey(object, "dimmed", place, false);
    c.indicator = boolKey(object, "indicator", place, false);
    // The fallbacks are the values a new Control already holds, so an absent colour keeps that
    // default.
    c.textColor = colorKey(object, "text_color", place, c.textColor);
    c.frameColor = colorKey(object, "frame_color", place, c.frameColor);
    c.buttonColor = colorKey(object, "button_color", place, c.buttonColor);
    // 0 is allowed and is also the value when the key is absent.
    c.fontSize = intKey(object, "font_size", place, 0);
    if (c.fontSize < 0 || c.fontSize > kMaxFontSize) {
      reject(place, "key \"font_size\" must be 0 to " + std::to_string(kMaxFontSize) + " points");
    }
    kindSpecific(c, object, place);
    return c;
  }

  void kindSpecific(Control& c, const json& object, const std::string& place)
  {
    switch (c.kind) {
      case CTRL_NUMERIC: numeric(c, object, place); break;
      // A text message reads its background and dock, then falls through to share the string's
      // max_length and value handling.
      case CTRL_TEXT_MSG:
        c.backgroundColor = colorKey(object, "bg_color", place, UI_TRANSPARENT);
        c.docked = dock(object, place);
        [[fallthrough]];
      case CTRL_STRING:
        // max_length defaults to 255; the initial value is passed through utf8Prefix with that
        // length.
        c.maxEntryLength = intKey(object, "max_length", place, 255);
        if (c.maxEntryLength < 0) reject(place, "key \"max_length\" must not be negative");
        c.text = std::string(detail::utf8Prefix(textKey(object, "value", place), static_cast<std::size_t>(c.maxEntryLength)));
        break;
      case CTRL_LED:
        // LED and switch states go through stateKey, so 0, 1, true or false are accepted.
        c.state = stateKey(object, "value", place);
        c.onColor = colorKey(object, "on_color", place, c.onColor);
        break;
      case CTRL_TOGGLE:
      case CTRL_BINARY_SWITCH:
        c.state = stateKey(object, "value", place);
        c.onText = textKey(object, "on_text", place);
        c.offText = textKey(object, "off_text", place);
        break;
      case CTRL_RING:
      case CTRL_LIST_BOX: items(c, object, place); break;
      case CTRL_TIMER:
        c.interval = numberKey(object, "interval", place, 1.0);
        // Written as a negated range, so any value not inside the range is refused.
        if (!(c.interval >= kMinTimerInterval && c.interval <= kMaxTimerInterval)) {
          reject(place, "key \"interval\" must be 0.001 to 86400 seconds (a day)");
        }
        c.enabled = boolKey(object, "enabled", place, false);
        // An enabled timer is passed to scheduleTimer while being read, before the panel is
        // committed.
        if (c.enabled) detail::scheduleTimer(c);
        break;
      case CTRL_TABLE:
        c.rows = intKey(object, "rows", place, 0);
        c.columns = intKey(object, "columns", place, 0);
        if (c.rows < 0 || c.columns < 0 || c.rows > kMaxTableRows || c.columns > kMaxTableColumns) {
          reject(place, "rows must be 0 to " + std::to_string(kMaxTableRows) + " and columns 0 to " +
                            std::to_string(kMaxTableColumns));
        }
        // Every per-cell vector has rows × columns entries: 3 rows and 4 columns give 12 cells,
        // each 0.0, without text, black and not dimmed.
        c.cells.assign(static_cast<std::size_t>(c.rows) * c.columns, 0.0);
        c.cellTexts.assign(c.cells.size(), std::string());
        c.cellHoldsText.assign(c.cells.size(), 0);
        c.cellTextColors.assign(c.cells.size(), UI_BLACK);
        c.cellDimmed.assign(c.cells.size(), 0);
        columnLabels(c, object, place);
        break;
      case CTRL_STRIP_CHART: stripChart(c, object, place); break;
      case CTRL_PROGRESS:
        // A progress bar is an integer indicator from 0 to max, so the default max 100 allows
        // values 0 to 100.
        c.isInteger = true;
        c.indicator = true;
        c.minValue = 0;
        c.maxValue = intKey(object, "max", place, 100);
        if (c.maxValue < 1) reject(place, "key \"max\" must be at least 1");
        c.value = intKey(object, "value", place, 0);
        if (c.value < 0 || c.value > c.maxValue) reject(place, "\"value\" lies outside 0 to \"max\"");
        break;
      default: break;
    }
  }

  void stripChart(Control& c, const json& object, const std::string& place)
  {
    const json& list = arrayKey(object, "traces", place);
    // An absent traces key yields an empty list and is refused like an empty one.
    if (list.empty() || list.size() > static_cast<std::size_t>(kMaxStripTraces)) {
      reject(place, "a strip chart needs 1 to " + std::to_string(kMaxStripTraces) + " traces");
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string where = place + ", trace " + std::to_string(i + 1);
      requireObject(list[i], where);
      checkKeys(list[i], kTraceKeys, where);
      StripTrace t;
      t.name = textKey(list[i], "name", where);
      t.unit = textKey(list[i], "unit", where);
      t.color = colorKey(list[i], "color", where, t.color);
      t.visible = boolKey(list[i], "visible", where, true);
      t.precision = intKey(list[i], "precision", where, 2);
      if (t.precision < 0 || t.precision > 15) reject(where, "key \"precision\" must be 0 to 15");
      c.traces.push_back(std::move(t));
    }
    // span and max_points fall back to the Control's own values when absent and must then lie
    // within their limits.
    c.span = numberKey(object, "span", place, c.span);
    if (!(c.span > 0.0 && c.span <= kMaxStripSpan)) {
      reject(place, "key \"span\" must be more than 0 and at most 31622400 seconds (a year)");
    }
    c.maxPoints = intKey(object, "max_points", place, c.maxPoints);
    if (c.maxPoints < 1 || c.maxPoints > kMaxStripPoints) {
      reject(place, "key \"max_points\" must be 1 to " + std::to_string(kMaxStripPoints));
    }
  }

  void numeric(Control& c, const json& object, const std::string& place)
  {
    // data defaults to "real"; the default precision is then 0 for int and 2 for real.
    const std::string data = textKey(object, "data", place, "real");
    if (data != "int" && data != "real") reject(place, "key \"data\" must be \"int\" or \"real\"");
    c.isInteger = data == "int";
    c.precision = intKey(object, "precision", place, c.isInteger ? 0 : 2);
    if (c.precision < 0 || c.precision > 15) reject(place, "key \"precision\" must be 0 to 15");
    c.minValue = numberKey(object, "min", place, c.minValue);
    c.maxValue = numberKey(object, "max", place, c.maxValue);
    if (c.minValue > c.maxValue) reject(place, "\"min\" is above \"max\"");
    if (c.isInteger) {
      // An int control reads value through intKey, so 2.5 is refused rather than rounded.
      c.value = intKey(object, "value", place, 0);
    } else {
      c.value = numberKey(object, "value", place, 0.0);
    }
    // The range check comes after min and max are read, each defaulting to the Control's own
    // bound.
    if (c.value < c.minValue || c.value > c.maxValue) reject(place, "\"value\" lies outside \"min\" to \"max\"");
  }

  void items(Control& c, const json& object, const std::string& place)
  {
    const json& list = arrayKey(object, "items", place);
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Items are numbered from 0 here, as the index key counts them.
      const std::string where = place + ", item " + std::to_string(i);
      requireObject(list[i], where);
      checkKeys(list[i], kItemKeys, where);
      // value is required for every item; label may be left out.
      c.items.push_back({textKey(list[i], "label", where), requiredInt(list[i], "value", where)});
    }
    // The default index is 0, or -1 when there are no items; an empty list accepts only -1.
    c.selected = intKey(object, "index", place, c.items.empty() ? -1 : 0);
    const int size = static_cast<int>(c.items.size());
    if (c.items.empty() ? c.selected != -1 : (c.selected < 0 || c.selected >= size)) {
      reject(place, "key \"index\" must name one of the " + std::to_string(size) + " items (from 0)");
    }
  }

  void columnLabels(Control& c, const json& object, const std::string& place)
  {
    const json& list = arrayKey(object, "column_labels", place);
    // Fewer labels than columns is allowed: 4 columns with 2 labels leave columns 2 and 3
    // unlabelled.
    if (list.size() > static_cast<std::size_t>(c.columns)) {
      reject(place, "key \"column_labels\" names " + std::to_string(list.size()) + " columns of " +
                        std::to_string(c.columns));
    }
    c.columnLabels.assign(static_cast<std::size_t>(c.columns), std::string());
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i].is_string()) reject(place, "key \"column_labels\": label " + std::to_string(i) + " must be text");
      c.columnLabels[i] = list[i].get<std::string>();
    }
  }

  void pages(Panel& owner, const json& object, int tabId, const std::string& place, int depth)
  {
    const json& list = arrayKey(object, "pages", place);
    // An absent pages key is an empty list and so is refused as well.
    if (list.empty()) reject(place, "a tab control needs at least one page");
    std::vector<TabPage> result;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string where = place + ", page " + std::to_string(i);
      requireObject(list[i], where);
      checkKeys(list[i], kPageKeys, where);
      TabPage page;
      page.label = textKey(list[i], "label", where);
      page.visible = boolKey(list[i], "visible", where, true);
      page.dimmed = boolKey(list[i], "dimmed", where, false);
      // Each page is a child panel of the owner sharing its resource ID and charset and recording
      // its tab control and page position; the TabPage keeps its handle.
      Panel* child = newPanel(owner.handle);
      child->resourceId = owner.resourceId;
      child->tabControl = tabId;
      child->pageIndex = static_cast<int>(i);
      child->name = page.label;
      child->charset = owner.charset;
      page.panel = child->handle;
      result.push_back(page);
      // Each page's whole subtree gets its handles before the next page's panel is made.
      controls(*child, list[i], where, depth);
    }
    // controls pushed the tab control before calling pages, so find succeeds; the page list is
    // attached only after every page was read.
    Control* tab = owner.find(tabId);
    tab->pages = std::move(result);
    // index defaults to 0, the first page.
    tab->activePage = intKey(object, "index", place, 0);
    if (tab->activePage < 0 || tab->activePage >= static_cast<int>(tab->pages.size())) {
      reject(place, "key \"index\" must name one of the pages (from 0)");
    }
  }

  // At most one menu bar is read per load and kept in bar_; it takes the next handle after the
  // panel's own.
  int menuBar(const json& object, int panel, const std::string& place)
  {
    const std::string where = place + ", menu bar";
    requireObject(object, where);
    checkKeys(object, kMenuBarKeys, where);
    bar_ = std::make_unique<MenuBar>();
    bar_->handle = next_++;
    bar_->panel = panel;
    std::vector<int> ids;
    // Menus and items draw IDs from one list, so menu 1 and item 1 in the same bar clash; every ID
    // must also be positive.
    auto claim = [&ids](int id, const std::string& at, const char* what) {
      if (id <= 0) reject(at, std::string(what) + " ID must be positive");
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
        reject(at, "duplicate menu bar ID " + std::to_string(id) + " (menus and items share the numbering)");
      }
      ids.push_back(id);
    };
    const json& menus = arrayKey(object, "menus", where);
    for (std::size_t i = 0; i < menus.size(); ++i) {
      const std::string entry = where + ", menu entry " + std::to_string(i + 1);
      requireObject(menus[i], entry);
      Menu menu;
      // The ID is read before checkKeys so an unknown key is reported at "menu <id>" rather than
      // at the entry's position.
      menu.id = requiredInt(menus[i], "id", entry);
      const std::string at = place + ", menu " + std::to_string(menu.id);
      checkKeys(menus[i], kMenuKeys, at);
      claim(menu.id, at, "menu");
      menu.name = textKey(menus[i], "name", at);
      menu.dimmed = boolKey(menus[i], "dimmed", at, false);
      const json& items = arrayKey(menus[i], "items", at);
      for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string itemEntry = at + ", item entry " + std::to_string(k + 1);
        requireObject(items[k], itemEntry);
        MenuItem item;
        item.id = requiredInt(items[k], "id", itemEntry);
        const std::string itemAt = at + ", item " + std::to_string(item.id);
        checkKeys(items[k], kMenuItemKeys, itemAt);
        claim(item.id, itemAt, "item");
        item.name = textKey(items[k], "name", itemAt);
        item.callbackName = textKey(items[k], "callback", itemAt);
        item.checkable = boolKey(items[k], "checkable", itemAt, false);
        item.checked = boolKey(items[k], "checked", itemAt, false);
        item.dimmed = boolKey(items[k], "dimmed", itemAt, false);
        item.separator = boolKey(items[k], "separator", itemAt, false);
        menu.items.push_back(item);
      }
      bar_->menus.push_back(std::move(menu));
    }
    return bar_->handle;
  }

  // "F3" gives KEY_F1 + 2; names must match exactly, so "f3" or "F13" give 0.
  static int shortcutKey(const std::string& name)
  {
    for (int n = 1; n <= 12; ++n) {
      if (name == "F" + std::to_string(n)) return KEY_F1 + n - 1;
    }
    return 0;
  }

  // Next handle to hand out; copied back to the run-time in commit.
  int next_;
  std::string file_;
  // Handle of the panel read by panel; 0 until then.
  int top_ = 0;
  // Owns the top panel and every tab-page panel until commit moves them.
  std::vector<std::unique_ptr<Panel>> built_;
  std::unique_ptr<MenuBar> bar_;
};

}  // namespace

// Set once by LoadPanelsFromProgramFolder: the folder relative names are taken from, or why it
// is unknown.
std::string gProgramFolder;
// Both empty means the folder was never looked up; relative names are then used as given.
std::string gProgramFolderError;

}  // namespace ui

// On failure the folder is cleared and the reason kept, so later relative loads are refused with
// it; on success any earlier reason is cleared.
int LoadPanelsFromProgramFolder(void)
{
  char folder[kUtilPathBufferSize];
  if (GetProgramDir(folder) < 0) {
    ui::gProgramFolder.clear();
    ui::gProgramFolderError = std::string("the installation folder is unknown: ") + GetUtilLastErrorText();
    return ui::detail::fail(UIE_FILE, ui::gProgramFolderError);
  }
  ui::gProgramFolder = folder;
  ui::gProgramFolderError.clear();
  return 0;
}

int LoadPanel(int parentPanel, const char* fileName, int panelResourceId)
{
  using namespace ui;
  using detail::fail;
  using namespace ui::panel_file;
  if (fileName == nullptr) return fail(UIE_FILE, "LoadPanel: no file name given");
  // Only a leading '/' marks an absolute path.
  const bool relative = fileName[0] != '/';
  if (relative && !gProgramFolderError.empty())
    return fail(UIE_FILE, std::string(fileName) + ": cannot open the panel file: " + gProgramFolderError);
  // With a known folder a relative name is joined to it, so "panels.json" becomes the folder, "/"
  // and "panels.json".
  const std::string file = relative && !gProgramFolder.empty() ? gProgramFolder + "/" + fileName : fileName;
  // parentPanel 0 loads a top-level panel; any other value must name a panel already loaded.
  if (parentPanel != 0 && ui::FindPanel(parentPanel) == nullptr) {
    return fail(UIE_BAD_PANEL, file + ": parent panel " + std::to_string(parentPanel) + " does not exist");
  }

  // A FIFO or a device in the file's place would block the start forever or read without end.
  std::string text;
  std::string reason;
  // kMaxPanelFileBytes is passed as the read limit.
  if (!ReadInputFile(file, &text, kMaxPanelFileBytes, &reason)) {
    // The reason may already start with the file name; it is cut so the name appears once.
    if (reason.rfind(file + ": ", 0) == 0) reason.erase(0, file.size() + 2);
    return fail(UIE_FILE, file + ": cannot open the panel file: " + reason);
  }

  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    // error.byte is the parser's byte position, turned into line and column for the message.
    return fail(UIE_FILE, file + ": " + lineAndColumn(text, error.byte) + ": " + parseReason(error));
  } catch (const nlohmann::json::exception& error) {
    // A number beyond a double ("1e400") is not a syntax error and carries no position.
    return fail(UIE_FILE, file + ": " + exceptionReason(error));
  }

  try {
    // An empty place gives a message about the file as a whole.
    if (!document.is_object()) reject("", "the file must hold an object with a list \"panels\"");
    const nlohmann::json* panels = member(document, "panels");
    if (panels == nullptr || !panels->is_array()) reject("", "the file must hold an object with a list \"panels\"");
    const nlohmann::json* found = nullptr;
    // Every entry is checked, not only up to the match, so a malformed entry or a second panel
    // with the wanted ID refuses the file even when the wanted panel came earlier.
    for (std::size_t i = 0; i < panels->size(); ++i) {
      const std::string entry = "panel entry " + std::to_string(i + 1);
      requireObject((*panels)[i], entry);
      const int id = requiredInt((*panels)[i], "id", entry);
      if (id != panelResourceId) continue;
      if (found != nullptr) reject("panel " + std::to_string(id), "duplicate panel ID " + std::to_string(id));
      found = &(*panels)[i];
    }
    // A missing ID returns UIE_NOT_FOUND, distinct from the UIE_FILE of a bad file.
    if (found == nullptr) {
      return fail(UIE_NOT_FOUND, file + ": no panel with ID " + std::to_string(panelResourceId));
    }
    // commit runs only if panel returned without throwing, so a refused panel is never added to
    // rt().panels.
    Loader loader(detail::rt().nextHandle, file);
    loader.panel(*found, parentPanel, panelResourceId);
    loader.commit();
    const int handle = loader.topHandle();
    // The driver is told after commit, once the panel can be found by its handle.
    if (detail::rt().driver != nullptr) detail::rt().driver->panelLoaded(handle);
    return handle;
  } catch (const LoadError& error) {
    // error.what() already holds "place: reason"; the file name goes in front.
    return fail(UIE_FILE, file + ": " + error.what());
  } catch (const nlohmann::json::exception& error) {
    // Every value is type-checked before use; this only guards against a check that was missed.
    return fail(UIE_FILE, file + ": " + exceptionReason(error));
  } catch (const std::exception& error) {
    // Nothing a file holds may end the program: whatever was missed is a refused file.
    return fail(UIE_FILE, file + ": " + error.what());
  }
}
