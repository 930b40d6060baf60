// Panel-file loading: a good file becomes the model; every bad file is refused with its place named.
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "ui_fixture.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

// Each test writes its files into a folder of its own, removed afterwards.
class TempFolder {
 public:
  // The folder is named after the suite and test. Parameterised names contain '/', so each one is
  // turned into '_' to keep the name a single path component.
  TempFolder()
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kt9m_ui_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = fs::temp_directory_path() / name;
    // Whatever a previous run left under the same name is removed first, so each test starts with
    // an empty folder.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // Removes the folder and everything written into it when the test ends.
  ~TempFolder() { fs::remove_all(path_); }
  std::string write(const std::string& name, const std::string& content) const
  {
    const fs::path file = path_ / name;
    // Opened in binary so the content, including bytes such as \xff, reaches the file unchanged.
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }
  // Builds the path without creating the file, as the Missing case needs.
  std::string path(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// A panel 1 around the given controls, to keep the cases short.
std::string withControls(const std::string& controls)
{
  // For example, withControls(R"({"id": 4})") yields {"panels": [{"id": 1, "name": "MAIN",
  // "controls": [{"id": 4}]}]}, and panel 1 is the ID each case then loads.
  return R"({"panels": [{"id": 1, "name": "MAIN", "controls": [)" + controls + "]}]}";
}

// A tab control whose first page holds another, depth levels down.
std::string nestedTabs(int depth)
{
  // Depth 2 gives a tab whose first page holds a second tab whose page is empty. Every level
  // reuses ID 5, which is allowed because IDs may repeat between pages, so only the depth itself
  // can be refused.
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += R"({"id": 5, "kind": "tab", "pages": [{"label": "p", "controls": [)";
    close += "]}]}";
  }
  return open + close;
}

// One refused panel file: the instance name, the file's text, the status LoadPanel must return,
// and a piece of text the error message must contain.
struct BadFile {
  const char* name;
  std::string content;  // empty: the file is not created
  int status;
  const char* place;   // expected after "<file>: "
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const BadFile& bad, std::ostream* out)
{
  *out << bad.name;
}

class UiLoaderRejects : public UiTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(UiLoaderRejects, NamesFileAndPlaceAndLoadsNothing)
{
  const BadFile& bad = GetParam();
  TempFolder folder;
  // An empty content leaves the file uncreated, so LoadPanel is handed a path that does not exist.
  const std::string file = bad.content.empty() ? folder.path("KT9M.uir") : folder.write("KT9M.uir", bad.content);

  // Every case asks for panel 1, so a file that defines only panel 2 gives UIE_NOT_FOUND, not
  // UIE_FILE.
  const int status = LoadPanel(0, file.c_str(), 1);

  EXPECT_EQ(status, bad.status);
  const std::string message = GetUILastErrorText();
  // rfind with position 0 matches only at the start, so the message must begin with the file's
  // path and ": ".
  EXPECT_EQ(message.rfind(file + ": ", 0), 0u) << message;
  EXPECT_NE(message.find(bad.place), std::string::npos) << message;
  // A refused file must leave no panel registered, not even one that was parsed before the error.
  EXPECT_TRUE(ui::PanelHandles().empty());
}

const BadFile kBadFiles[] = {
    {"Missing", "", UIE_FILE, "cannot open the panel file: No such file or directory"},
    {"Empty", " ", UIE_FILE, "line 1, column"},
    {"BadJsonHasLineAndColumn", "{\n  \"panels\": [\n    {\"id\": 1,, }\n  ]\n}", UIE_FILE, "line 3, column 14: "},
    {"BrokenUtf8", "{\"panels\": [{\"id\": 1, \"title\": \"\xff\"}]}", UIE_FILE, "line 1, column"},
    {"NotAnObject", "[1, 2]", UIE_FILE, "the file must hold an object with a list \"panels\""},
    {"NoSuchPanel", R"({"panels": [{"id": 2}]})", UIE_NOT_FOUND, "no panel with ID 1"},
    {"DuplicatePanel", R"({"panels": [{"id": 1}, {"id": 1}]})", UIE_FILE, "panel 1: duplicate panel ID 1"},
    {"UnknownKind", withControls(R"({"id": 4, "kind": "knob"})"), UIE_FILE, "panel 1, control 4: unknown kind \"knob\""},
    {"MissingKind", withControls(R"({"id": 4})"), UIE_FILE, "panel 1, control 4: missing key \"kind\""},
    {"MissingId", withControls(R"({"kind": "button"}, {"id": 3})"), UIE_FILE,
     "panel 1, control entry 1: missing key \"id\""},
    {"ControlNotObject", withControls("7"), UIE_FILE, "panel 1, control entry 1: must be an object"},
    {"LabelNotText", withControls(R"({"id": 3, "kind": "button", "label": 5})"), UIE_FILE,
     "panel 1, control 3: key \"label\" must be text"},
    {"IdNotInteger", withControls(R"({"id": "3", "kind": "button"})"), UIE_FILE,
     "panel 1, control entry 1: key \"id\" must be an integer"},
    {"MisspeltKey", withControls(R"({"id": 3, "kind": "button", "callbak": "R_PARA_F"})"), UIE_FILE,
     "panel 1, control 3: unknown key \"callbak\""},
    {"KeyOfOtherKind", withControls(R"({"id": 3, "kind": "button", "items": []})"), UIE_FILE,
     "panel 1, control 3: unknown key \"items\""},
    {"DuplicateOnPanel", withControls(R"({"id": 3, "kind": "button"}, {"id": 3, "kind": "led"})"), UIE_FILE,
     "panel 1, control 3: duplicate control ID 3"},
    {"DuplicateOnTabPage",
     withControls(R"({"id": 5, "kind": "tab", "pages": [{"label": "A"}, {"label": "B", "controls": [
        {"id": 12, "kind": "led"}, {"id": 12, "kind": "button"}]}]})"),
     UIE_FILE, "panel 1, tab control 5, page 1, control 12: duplicate control ID 12"},
    {"TabWithoutPages", withControls(R"({"id": 5, "kind": "tab", "pages": []})"), UIE_FILE,
     "panel 1, tab control 5: a tab control needs at least one page"},
    {"RingIndexOutside", withControls(R"({"id": 8, "kind": "ring", "items": [{"label": "a", "value": 1}], "index": 1})"),
     UIE_FILE, "panel 1, control 8: key \"index\""},
    {"RingItemWithoutValue", withControls(R"({"id": 8, "kind": "ring", "items": [{"label": "a"}]})"), UIE_FILE,
     "panel 1, control 8, item 0: missing key \"value\""},
    {"BadColour", withControls(R"({"id": 3, "kind": "text", "text_color": "red"})"), UIE_FILE,
     "panel 1, control 3: key \"text_color\" must be a colour"},
    {"NumericOutsideLimits", withControls(R"({"id": 3, "kind": "numeric", "min": 0, "max": 10, "value": 11})"), UIE_FILE,
     "panel 1, control 3: \"value\" lies outside"},
    {"RealValueInIntNumeric", withControls(R"({"id": 3, "kind": "numeric", "data": "int", "value": 1.5})"), UIE_FILE,
     "panel 1, control 3: key \"value\" must be an integer"},
    {"ProgressBeyondItsEnd", withControls(R"({"id": 3, "kind": "progress", "max": 40, "value": 41})"), UIE_FILE,
     "panel 1, control 3: \"value\" lies outside 0 to \"max\""},
    {"ProgressWithoutRoom", withControls(R"({"id": 3, "kind": "progress", "max": 0})"), UIE_FILE,
     "panel 1, control 3: key \"max\" must be at least 1"},
    {"ProgressWithMinimum", withControls(R"({"id": 3, "kind": "progress", "min": 5})"), UIE_FILE,
     "panel 1, control 3: unknown key \"min\""},
    {"TimerWithoutInterval", withControls(R"({"id": 3, "kind": "timer", "interval": 0})"), UIE_FILE,
     "panel 1, control 3: key \"interval\" must be 0.001 to 86400 seconds"},
    // Values no screen or timer can take: the view would allocate without end or tick at once.
    {"HugeInterval", withControls(R"({"id": 3, "kind": "timer", "interval": 1e20, "enabled": true})"), UIE_FILE,
     "panel 1, control 3: key \"interval\" must be 0.001 to 86400 seconds"},
    {"HugeWidth", withControls(R"({"id": 3, "kind": "button", "width": 100000000})"), UIE_FILE,
     "panel 1, control 3: width and height must be at most 16384 pixels"},
    {"HugePanelHeight", R"({"panels": [{"id": 1, "height": 2000000000}]})", UIE_FILE,
     "panel 1: width and height must be at most 16384 pixels"},
    {"FarPosition", withControls(R"({"id": 3, "kind": "button", "left": -2147483648})"), UIE_FILE,
     "panel 1, control 3: left and top must be -16384 to 16384 pixels"},
    {"HugeFont", withControls(R"({"id": 3, "kind": "button", "font_size": 100000})"), UIE_FILE,
     "panel 1, control 3: key \"font_size\" must be 0 to 200 points"},
    {"NumberBeyondDouble", withControls(R"({"id": 3, "kind": "button", "width": 1e400})"), UIE_FILE,
     "number overflow parsing '1e400'"},
    {"NumberBeyondInt", withControls(R"({"id": 3, "kind": "button", "width": 99999999999999999999999})"), UIE_FILE,
     "panel 1, control 3: key \"width\" must be an integer"},
    {"DeepTabNesting", withControls(nestedTabs(5000)), UIE_FILE, "tab controls nested more than 8 deep"},
    {"DeepJson", std::string(100000, '[') + std::string(100000, ']'), UIE_FILE,
     "the file must hold an object with a list \"panels\""},
    // A value of the wrong type, wherever it sits, is refused by name.
    {"PanelsNotList", R"({"panels": {"id": 1}})", UIE_FILE, "the file must hold an object with a list \"panels\""},
    {"ControlsNotList", R"({"panels": [{"id": 1, "controls": {"id": 3}}]})", UIE_FILE,
     "panel 1: key \"controls\" must be a list"},
    {"PagesNotList", withControls(R"({"id": 5, "kind": "tab", "pages": 3})"), UIE_FILE,
     "panel 1, tab control 5: key \"pages\" must be a list"},
    {"PageNotObject", withControls(R"({"id": 5, "kind": "tab", "pages": [null]})"), UIE_FILE,
     "panel 1, tab control 5, page 0: must be an object"},
    {"ItemsNotList", withControls(R"({"id": 8, "kind": "ring", "items": "a"})"), UIE_FILE,
     "panel 1, control 8: key \"items\" must be a list"},
    {"MenuBarNotObject", R"({"panels": [{"id": 1, "menubar": []}]})", UIE_FILE, "panel 1, menu bar: must be an object"},
    {"WidthNotNumber", withControls(R"({"id": 3, "kind": "button", "width": "wide"})"), UIE_FILE,
     "panel 1, control 3: key \"width\" must be an integer"},
    {"IntervalNotNumber", withControls(R"({"id": 3, "kind": "timer", "interval": "1"})"), UIE_FILE,
     "panel 1, control 3: key \"interval\" must be a number"},
    {"VisibleNotBool", withControls(R"({"id": 3, "kind": "button", "visible": "yes"})"), UIE_FILE,
     "panel 1, control 3: key \"visible\" must be true or false"},
    {"MinNotNumber", withControls(R"({"id": 3, "kind": "numeric", "min": [0]})"), UIE_FILE,
     "panel 1, control 3: key \"min\" must be a number"},
    {"LedValueObject", withControls(R"({"id": 3, "kind": "led", "value": {}})"), UIE_FILE,
     "panel 1, control 3: key \"value\" must be an integer"},
    {"TableLabelsBeyondColumns",
     withControls(R"({"id": 9, "kind": "table", "columns": 2, "column_labels": ["a", "b", "c"]})"), UIE_FILE,
     "panel 1, control 9: key \"column_labels\" names 3 columns of 2"},
    {"TableLabelNotText", withControls(R"({"id": 9, "kind": "table", "columns": 2, "column_labels": ["a", 5]})"),
     UIE_FILE, "panel 1, control 9: key \"column_labels\": label 1 must be text"},
    {"TableLabelsNotList", withControls(R"({"id": 9, "kind": "table", "columns": 2, "column_labels": "a"})"), UIE_FILE,
     "panel 1, control 9: key \"column_labels\" must be a list"},
    // Only a window has a bottom edge, and only a text message stands in its strip.
    {"DockOnATabPage",
     withControls(R"({"id": 5, "kind": "tab", "pages": [{"label": "p", "controls": [{"id": 2, "kind": "text", "dock": "bottom"}]}]})"),
     UIE_FILE, "panel 1, tab control 5, page 0, control 2: a control on a tab page cannot be docked"},
    {"DockNotBottom", withControls(R"({"id": 3, "kind": "text", "dock": "top"})"), UIE_FILE,
     "panel 1, control 3: key \"dock\" must be \"bottom\""},
    {"DockOnAButton", withControls(R"({"id": 3, "kind": "button", "dock": "bottom"})"), UIE_FILE,
     "panel 1, control 3: unknown key \"dock\""},
    {"BackgroundNotColour", withControls(R"({"id": 3, "kind": "text", "bg_color": "dark"})"), UIE_FILE,
     "panel 1, control 3: key \"bg_color\" must be a colour"},
    {"UnknownShortcut", withControls(R"({"id": 3, "kind": "button", "shortcut": "F13"})"), UIE_FILE,
     "panel 1, control 3: unknown shortcut \"F13\""},
    {"DuplicateMenuBarId",
     R"({"panels": [{"id": 1, "menubar": {"menus": [{"id": 2, "name": "File", "items": [{"id": 2, "name": "Exit"}]}]}}]})",
     UIE_FILE, "panel 1, menu 2, item 2: duplicate menu bar ID 2"},
    {"CheckedNotBool",
     R"({"panels": [{"id": 1, "menubar": {"menus": [{"id": 2, "items": [{"id": 3, "checked": 1}]}]}}]})", UIE_FILE,
     "panel 1, menu 2, item 3: key \"checked\" must be true or false"},
};

// The generator names each instance after BadFile::name, so a failure reads as …/Missing or
// …/DeepJson rather than as an index.
INSTANTIATE_TEST_SUITE_P(BadFiles, UiLoaderRejects, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// In the panel file's place, a FIFO would block the start forever and a device would be read
// without end: both are refused at once with their reason, and a sane nesting still loads.
TEST_F(UiTest, LoaderRefusesWhatIsNotARegularFileAndTakesModestNesting)
{
  TempFolder folder;
  const std::string fifo = folder.path("fifo.uir");
  // mkfifo returns 0 on success; a FIFO with no writer is what the loader must refuse instead of
  // waiting on it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string link = folder.path("link.uir");
  // The link leads to /dev/zero, and the expected reason names a character device, so the loader
  // judges the link by its target.
  std::filesystem::create_symlink("/dev/zero", link);
  for (const auto& [file, reason] : {std::pair{fifo, "not a regular file (a FIFO)"},
                                     std::pair{link, "not a regular file (a character device)"}}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(LoadPanel(0, file.c_str(), 1), UIE_FILE);
    // The whole message is compared, so the path, the fixed phrase and the reason in parentheses
    // must match exactly.
    EXPECT_EQ(std::string(GetUILastErrorText()), file + ": cannot open the panel file: " + reason);
  }
  EXPECT_TRUE(ui::PanelHandles().empty());

  // Eight levels is exactly the limit named in the DeepTabNesting message ("more than 8 deep"), so
  // this file must still load.
  const std::string nested = folder.write("nested.uir", withControls(nestedTabs(8)));
  const int handle = LoadPanel(0, nested.c_str(), 1);
  // A positive handle means success; on failure the loader's message is printed with the
  // assertion.
  EXPECT_GT(handle, 0) << GetUILastErrorText();
}

TEST_F(UiTest, LoaderBuildsPanelWithPagesMenuAndValues)
{
  loadMain();
  const ui::Panel* main = ui::FindPanel(panel);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->title, "Run-time test");
  EXPECT_EQ(main->callbackName, "Main_Panel_F");
  // The panel remembers the path it was loaded from.
  EXPECT_EQ(main->sourceFile, dataFile("panels.uir"));

  const ui::Control* ring = main->find(RING);
  ASSERT_NE(ring, nullptr);
  ASSERT_EQ(ring->items.size(), 3u);
  // The degree sign shows that UTF-8 labels come through intact.
  EXPECT_EQ(ring->items[0].label, "°C");
  EXPECT_EQ(ring->items[2].value, 5);
  // The ring starts at its first item, while the empty list box has no selection (-1).
  EXPECT_EQ(ring->selected, 0);
  EXPECT_EQ(ring->frameColor, 0xECE9D8);
  EXPECT_EQ(main->find(LIST)->selected, -1);
  EXPECT_EQ(main->find(BTN_READ)->shortcut, "F4");
  EXPECT_EQ(main->find(LED)->onColor, 0xFF0000);
  EXPECT_TRUE(main->find(PROGRESS)->indicator);
  EXPECT_TRUE(main->find(INTEGER)->isInteger);
  EXPECT_EQ(main->find(TABLE)->cells.size(), 6u);

  // Each page is a panel of its own, and IDs repeat freely between pages.
  const ui::Control* tab = main->find(TAB);
  ASSERT_EQ(tab->pages.size(), 4u);
  EXPECT_EQ(tab->pages[1].label, "Input Setting");
  EXPECT_FALSE(tab->pages[2].visible);
  // page(i) gives the handle of tab page i, which is a panel of its own, knowing its parent panel
  // and its position among the pages.
  const ui::Panel* page0 = ui::FindPanel(page(0));
  const ui::Panel* page1 = ui::FindPanel(page(1));
  ASSERT_TRUE(page0 != nullptr && page1 != nullptr);
  EXPECT_EQ(page0->parent, panel);
  EXPECT_EQ(page1->pageIndex, 1);
  EXPECT_EQ(page0->find(PAGE_NUMERIC)->kind, CTRL_NUMERIC);
  EXPECT_EQ(page1->find(PAGE_RING)->kind, CTRL_RING);
  EXPECT_EQ(page1->find(PAGE_RING)->selected, 1);

  // The menu bar is looked up by its own handle and names the panel that owns it.
  const ui::MenuBar* bar = ui::FindMenuBar(menuBar);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->panel, panel);
  ASSERT_EQ(bar->menus.size(), 3u);
  EXPECT_EQ(bar->menus[2].items[0].name, "ADC Cnt log");
  EXPECT_TRUE(bar->menus[2].items[0].checked);
}

TEST_F(UiTest, LoaderGivesEachLoadItsOwnHandlesAndRecoversAfterAnError)
{
  // A failed load comes first, to show that it leaves nothing behind that disturbs the loads after
  // it.
  EXPECT_EQ(LoadPanel(0, dataFile("no_such.uir").c_str(), MAIN), UIE_FILE);
  const int first = LoadPanel(0, dataFile("panels.uir").c_str(), MAIN);
  const int second = LoadPanel(0, dataFile("panels.uir").c_str(), MAIN);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // Loading the same panel twice gives two separate copies, each with its own handle and its own
  // menu bar.
  EXPECT_NE(first, second);
  EXPECT_NE(GetPanelMenuBar(first), GetPanelMenuBar(second));
  // Writing "first" into one copy leaves the other's text at the file's value "---", so the copies
  // share no control state.
  ASSERT_EQ(SetCtrlVal(first, TEXT, "first"), UIE_OK);
  std::string text;
  GetCtrlVal(second, TEXT, &text);
  EXPECT_EQ(text, "---");
  // The SECOND panel has no menu bar: GetPanelMenuBar returns a negative value and says why in the
  // error text.
  EXPECT_LT(GetPanelMenuBar(LoadPanel(0, dataFile("panels.uir").c_str(), SECOND)), 0);
  EXPECT_NE(std::string(GetUILastErrorText()).find("has no menu bar"), std::string::npos);
}

TEST_F(UiTest, DiscardPanelTakesPagesAndMenuBarWithIt)
{
  loadMain();
  const int page0 = page(0);
  EXPECT_EQ(DiscardPanel(page0), UIE_BAD_PANEL);  // a page goes with its panel only
  // Discarding the parent removes its pages and its menu bar along with it, so every one of the
  // old handles becomes unknown afterwards.
  EXPECT_EQ(DiscardPanel(panel), UIE_OK);
  EXPECT_EQ(ui::FindPanel(panel), nullptr);
  EXPECT_EQ(ui::FindPanel(page0), nullptr);
  EXPECT_EQ(ui::FindMenuBar(menuBar), nullptr);
  EXPECT_EQ(SetCtrlVal(panel, TEXT, "x"), UIE_BAD_PANEL);
  // A stale menu bar handle is refused with UIE_BAD_PANEL, the same status as a stale panel.
  EXPECT_EQ(SetMenuBarAttribute(menuBar, ITEM_PV_LOG, ATTR_CHECKED, 1), UIE_BAD_PANEL);
  // A second discard of the same handle is refused rather than ignored.
  EXPECT_EQ(DiscardPanel(panel), UIE_BAD_PANEL);
}

}  // namespace
}  // namespace uitest
