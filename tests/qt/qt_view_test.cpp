// The Qt view shows the model: values, colours, states, captions, lamps, frames, Chinese text, screenshots.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <functional>

#include "qt_fixture.h"

namespace qttest {
namespace {

// Each case changes the model through the run-time API and checks what the widget shows.
struct ShowCase {
  // Shown by SCOPED_TRACE, so a failing expectation names the case it came from.
  const char* name;
  // Runs on a freshly loaded and displayed panel, because the test sets the fixture up again
  // before each case, so no case sees another's changes.
  std::function<void(QtView&)> change;
  // Runs straight after change on the same fixture and reads the widgets, not the model, so it
  // fails when the view has not followed the model.
  std::function<void(QtView&)> check;
};

// Each entry is applied in isolation by ModelChangesShowInTheirWidgets; adding a case needs only a
// change and a check here.
const ShowCase ShowCases[] = {
    {"numeric value with its precision", [](QtView& t) { SetCtrlVal(t.panel, PV1, 3.14159); },
     [](QtView& t) { EXPECT_EQ(t.widget<QDoubleSpinBox>(PV1)->text(), "3.14"); }},
    {"precision change re-formats the kept value",
     [](QtView& t) {
       // The value is set before the precision, so the check proves the widget formats the value
       // it already holds again: 3.14159 shows as "3.14" first and as "3.1416" once the precision
       // is 4.
       SetCtrlVal(t.panel, PV1, 3.14159);
       SetCtrlAttribute(t.panel, PV1, ATTR_PRECISION, 4);
     },
     [](QtView& t) { EXPECT_EQ(t.widget<QDoubleSpinBox>(PV1)->text(), "3.1416"); }},
    {"integer numeric shows no decimals", [](QtView& t) { SetCtrlVal(t.panel, ADDR, 247); },
     [](QtView& t) { EXPECT_EQ(t.widget<QDoubleSpinBox>(ADDR)->text(), "247"); }},
    {"numeric limits bound typing", [](QtView& t) { SetCtrlAttribute(t.panel, PV1, ATTR_MAX_VALUE, 50.0); },
     [](QtView& t) { EXPECT_DOUBLE_EQ(t.widget<QDoubleSpinBox>(PV1)->maximum(), 50.0); }},
    {"text message value and colour",
     [](QtView& t) {
       // Value first, then colour: the colour must reach a label that already has its text.
       SetCtrlVal(t.panel, STATUS, "Read all OK");
       SetCtrlAttribute(t.panel, STATUS, ATTR_TEXT_COLOR, UI_GREEN);
     },
     [](QtView& t) {
       auto* label = t.widget<QLabel>(STATUS);
       EXPECT_EQ(label->text(), "Read all OK");
       EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(0x00, 0x80, 0x00));
     }},
    {"string indicator text", [](QtView& t) { SetCtrlVal(t.panel, UNIT, "OPEN"); },
     [](QtView& t) { EXPECT_EQ(t.widget<QLineEdit>(UNIT)->text(), "OPEN"); }},
    {"dimmed control is disabled, caption greyed with it",
     [](QtView& t) { SetCtrlAttribute(t.panel, PV1, ATTR_DIMMED, 1); },
     [](QtView& t) {
       // Dimming must reach both the body and the separate caption label.
       EXPECT_FALSE(t.widget(PV1)->isEnabled());
       EXPECT_FALSE(ui::qtview::CaptionWidget(t.panel, PV1)->isEnabled());
     }},
    {"hidden control hides its caption too",
     [](QtView& t) { SetCtrlAttribute(t.panel, PV1, ATTR_VISIBLE, 0); },
     [](QtView& t) {
       // Hiding, like dimming, must reach both the body and the separate caption label.
       EXPECT_FALSE(t.widget(PV1)->isVisible());
       EXPECT_FALSE(ui::qtview::CaptionWidget(t.panel, PV1)->isVisible());
     }},
    {"label becomes the caption", [](QtView& t) { SetCtrlAttribute(t.panel, UNIT, ATTR_LABEL_TEXT, "°C"); },
     [](QtView& t) { EXPECT_EQ(ui::qtview::CaptionWidget(t.panel, UNIT)->text(), QString::fromUtf8("°C")); }},
    {"command button label",
     [](QtView& t) { SetCtrlAttribute(t.panel, READ_ALL, ATTR_LABEL_TEXT, "讀取全部 (F4)"); },
     [](QtView& t) {
       // The label holds non-Latin text, so this also checks that the text reaches the button
       // unchanged.
       EXPECT_EQ(t.widget<QPushButton>(READ_ALL)->text(), QString::fromUtf8("讀取全部 (F4)"));
     }},
    {"toggle shows its on text when on", [](QtView& t) { SetCtrlVal(t.panel, MONITOR, 1); },
     [](QtView& t) {
       // The on text is set nowhere in this case, so it comes from the control as loaded.
       auto* button = t.widget<QPushButton>(MONITOR);
       EXPECT_TRUE(button->isChecked());
       EXPECT_EQ(button->text(), "Reading (F3)");
     }},
    {"toggle off text follows a relabel",
     [](QtView& t) { SetCtrlAttribute(t.panel, MONITOR, ATTR_OFF_TEXT, "監測 (F3)"); },
     [](QtView& t) {
       // The toggle is off when its off text changes, so the new text must show at once, not only
       // at the next switch.
       auto* button = t.widget<QPushButton>(MONITOR);
       EXPECT_FALSE(button->isChecked());
       EXPECT_EQ(button->text(), QString::fromUtf8("監測 (F3)"));
     }},
    {"ring selection", [](QtView& t) { SetCtrlIndex(t.panel, BAUD, 3); },
     [](QtView& t) {
       // Index 3 is 0-based on both sides; "57600" is the fourth item of the ring as loaded.
       auto* ring = t.widget<QComboBox>(BAUD);
       EXPECT_EQ(ring->currentIndex(), 3);
       EXPECT_EQ(ring->currentText(), "57600");
     }},
    {"ring value not among the items keeps the selection",
     [](QtView& t) {
       // Index 2 is chosen first, so that after the unmatched value 99 the test can see the
       // selection stayed where it was.
       SetCtrlIndex(t.panel, BAUD, 2);
       SetCtrlVal(t.panel, BAUD, 99);
     },
     [](QtView& t) { EXPECT_EQ(t.widget<QComboBox>(BAUD)->currentIndex(), 2); }},
    {"list items inserted and deleted",
     [](QtView& t) {
       // -1 appends at the end and the delete removes the first item; the list ends with 2 items,
       // so it started with two, and "Serial (COM1)" moves from second to first.
       InsertListItem(t.panel, PORTS, -1, "USB-Serial (COM34)", 34);
       DeleteListItem(t.panel, PORTS, 0, 1);
     },
     [](QtView& t) {
       auto* list = t.widget<QListWidget>(PORTS);
       ASSERT_EQ(list->count(), 2);
       EXPECT_EQ(list->item(0)->text(), "Serial (COM1)");
       EXPECT_EQ(list->item(1)->text(), "USB-Serial (COM34)");
     }},
    {"switch on text", [](QtView& t) { SetCtrlVal(t.page1, PAGE1_LOG, 1); },
     [](QtView& t) {
       // The switch sits on tab page 1, so both the set and the lookup use the page's handle, not
       // the panel's.
       auto* box = t.widget<QCheckBox>(PAGE1_LOG, t.page1);
       EXPECT_TRUE(box->isChecked());
       EXPECT_EQ(box->text(), "On");
     }},
    {"tab page label, visibility and active page",
     [](QtView& t) {
       // Page 2 starts hidden, as TabPageHiddenInThePanelFileCannotBeSelected shows, so it is made
       // visible before it is relabelled and made active.
       SetTabPageAttribute(t.panel, TABS, 2, ATTR_VISIBLE, 1);
       SetTabPageAttribute(t.panel, TABS, 2, ATTR_LABEL_TEXT, "校正");
       SetCtrlAttribute(t.panel, TABS, ATTR_ACTIVE_TAB_PAGE, 2);
     },
     [](QtView& t) {
       auto* tabs = t.widget<QTabWidget>(TABS);
       EXPECT_TRUE(tabs->isTabVisible(2));
       EXPECT_EQ(tabs->tabText(2), QString::fromUtf8("校正"));
       EXPECT_EQ(tabs->currentIndex(), 2);
       EXPECT_EQ(tabs->currentWidget(), tabs->widget(2)) << "the page body follows the header";
     }},
    {"progress bar", [](QtView& t) {
       // The maximum is raised before the value, so 100 lies within the range 0 to 247 when it is
       // set.
       SetCtrlAttribute(t.panel, BAR, ATTR_MAX_VALUE, 247);
       SetCtrlVal(t.panel, BAR, 100);
     },
     [](QtView& t) {
       auto* bar = t.widget<QProgressBar>(BAR);
       EXPECT_EQ(bar->maximum(), 247);
       EXPECT_EQ(bar->value(), 100);
     }},
    {"table cells", [](QtView& t) { SetTableCellVal(t.panel, TABLE, MakePoint(2, 1), 7.5); },
     [](QtView& t) { EXPECT_EQ(t.widget<QTableWidget>(TABLE)->item(0, 1)->text(), "7.5"); }},
    {"table text cells and column captions",
     [](QtView& t) {
       // MakePoint takes (column, row) counting from 1, while the Qt items count (row, column)
       // from 0: MakePoint(1, 2) lands in item(1, 0) and MakePoint(2, 1) in item(0, 1).
       SetTableColumnAttribute(t.panel, TABLE, 1, ATTR_LABEL_TEXT, "設定");
       SetTableCellVal(t.panel, TABLE, MakePoint(1, 2), "CH 2 input type, a name wider than the column");
       SetTableCellVal(t.panel, TABLE, MakePoint(2, 2), 3);
     },
     [](QtView& t) {
       auto* table = t.widget<QTableWidget>(TABLE);
       EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QString::fromUtf8("設定"));
       // Only column 1 was given a caption; column 2 falls back to its 1-based number.
       EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "2") << "a column without a caption shows its number";
       QTableWidgetItem* name = table->item(1, 0);
       EXPECT_EQ(name->text(), "CH 2 input type, a name wider than the column");
       EXPECT_TRUE(name->textAlignment() & Qt::AlignLeft) << "words read from the left";
       EXPECT_TRUE(table->item(1, 1)->textAlignment() & Qt::AlignRight) << "numbers line up on the right";
       // The name is set longer than the column is wide, so this checks that the column widens to
       // fit the text rather than cutting it off.
       EXPECT_GE(table->columnWidth(0), table->fontMetrics().horizontalAdvance(name->text()))
           << "the column is as wide as its content";
       EXPECT_FALSE(name->flags() & Qt::ItemIsEditable) << "only the program changes a cell";
     }},
    {"table rows added and deleted",
     [](QtView& t) {
       // Rows start at two: 2 + 3 appended − 1 deleted = 4, and "kept" moves from row 2 to row 1,
       // which is item(0, 0).
       SetTableCellVal(t.panel, TABLE, MakePoint(1, 2), "kept");
       InsertTableRows(t.panel, TABLE, -1, 3);
       DeleteTableRows(t.panel, TABLE, 1, 1);
     },
     [](QtView& t) {
       auto* table = t.widget<QTableWidget>(TABLE);
       EXPECT_EQ(table->rowCount(), 4);
       EXPECT_EQ(table->item(0, 0)->text(), "kept");
       // Column 2 of an appended row holds the number 0, shown as "0".
       EXPECT_EQ(table->item(3, 1)->text(), "0");
     }},
};

TEST_F(QtView, ModelChangesShowInTheirWidgets) {
  // Every case runs, even after one fails, and each failure carries its case name.
  for (const ShowCase& c : ShowCases) {
    SCOPED_TRACE(c.name);
    // The first pass also tears down the set-up the fixture did before the test, so each case
    // starts from the same fresh load.
    TearDown();
    SetUp();
    c.change(*this);
    c.check(*this);
  }
}

// The table view follows rows appended at the end and dropped at the front without drawing the
// rows it already shows again, and after every other kind of change it still shows exactly what
// the model holds.
namespace {

// The model's cell texts and the view's, row by row ("a|b" per row).
std::vector<std::string> ModelRows(int panel, int control) {
  // Only the first two columns are read, matching ViewRows.
  std::vector<std::string> out;
  int rows = 0;
  GetNumTableRows(panel, control, &rows);
  for (int row = 1; row <= rows; row++) {
    std::string line;
    for (int column = 1; column <= 2; column++) {
      // The buffer starts empty, so a cell that yields neither text nor number adds nothing to the
      // row.
      char text[256] = "";
      double value = 0;
      // A negative result means the cell is not text; it is read again as a double and printed
      // with %g, so 7.5 gives "7.5" and 3 gives "3", as the view shows them.
      if (GetTableCellVal(panel, control, MakePoint(column, row), text) < 0) {
        GetTableCellVal(panel, control, MakePoint(column, row), &value);
        std::snprintf(text, sizeof text, "%g", value);
      }
      // Cells are joined with "|", e.g. "row 1|1".
      line += std::string(column > 1 ? "|" : "") + text;
    }
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> ViewRows(QTableWidget* table) {
  std::vector<std::string> out;
  for (int row = 0; row < table->rowCount(); row++) {
    std::string line;
    for (int column = 0; column < 2; column++)
      line += std::string(column > 0 ? "|" : "") + (table->item(row, column) ? table->item(row, column)->text().toStdString() : "<none>");
    out.push_back(line);
  }
  return out;
}

// Appends a row "name|n" as a log does.
void AppendRow(int panel, const std::string& name, double n) {
  // Appending first and then counting gives the new row's 1-based number for the two cell writes.
  InsertTableRows(panel, TABLE, -1, 1);
  int rows = 0;
  GetNumTableRows(panel, TABLE, &rows);
  SetTableCellVal(panel, TABLE, MakePoint(1, rows), name.c_str());
  SetTableCellVal(panel, TABLE, MakePoint(2, rows), n);
}

}  // namespace

// The steps build on each other against one table, so each one meets the view in the state the
// previous steps left.
TEST_F(QtView, ATableViewFollowsEveryKindOfRowChange) {
  struct Step {
    const char* what;
    std::function<void(int panel)> change;
  } steps[] = {
      {"rows appended", [](int p) { for (int i = 0; i < 6; i++) AppendRow(p, "row " + std::to_string(i), i); }},
      {"oldest dropped as new come",
       [](int p) {
         // Each pass appends one row and drops row 1, so the table keeps 6 rows and ends as "row
         // 3" to "row 8".
         for (int i = 6; i < 9; i++) {
           AppendRow(p, "row " + std::to_string(i), i);
           DeleteTableRows(p, TABLE, 1, 1);
         }
       }},
      {"a shown row edited", [](int p) { SetTableCellVal(p, TABLE, MakePoint(1, 3), "edited"); }},
      {"a shown row's colour", [](int p) { SetTableCellAttribute(p, TABLE, MakePoint(2, 2), ATTR_TEXT_COLOR, UI_RED); }},
      {"a row put in the middle", [](int p) {
         // Row 2 is inserted before the current row 2, pushing it and every later row down by one.
         InsertTableRows(p, TABLE, 2, 1);
         SetTableCellVal(p, TABLE, MakePoint(1, 2), "middle");
       }},
      {"rows taken from the end, others appended",
       [](int p) {
         // At this point 7 rows are shown, so the delete starting at row 6 with count 2 removes
         // the last two, and the append brings the table back to 6.
         int rows = 0;
         GetNumTableRows(p, TABLE, &rows);
         DeleteTableRows(p, TABLE, rows - 1, 2);
         AppendRow(p, "after the end went", 42);
       }},
      {"a row taken from the middle", [](int p) { DeleteTableRows(p, TABLE, 3, 1); }},
      {"everything cleared, then new rows", [](int p) {
         // A count of -1 deletes every row from row 1 on, leaving the table empty before "fresh"
         // is added.
         DeleteTableRows(p, TABLE, 1, -1);
         AppendRow(p, "fresh", 1);
       }},
      {"more dropped than shown", [](int p) {
         // From the single "fresh" row, 4 appends make 5 and dropping 4 from the front leaves only
         // "burst 3": more rows go at the front than were shown before the burst.
         for (int i = 0; i < 4; i++) AppendRow(p, "burst " + std::to_string(i), i);
         DeleteTableRows(p, TABLE, 1, 4);
       }},
  };
  // The widget is looked up once: the view must update this same table in place through every
  // step.
  auto* table = widget<QTableWidget>(TABLE);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(panel);
    // The whole table is compared after each step, not only the rows the step touched.
    EXPECT_EQ(ViewRows(table), ModelRows(panel, TABLE));
  }
  // Inside a callback the table is drawn once at its end: more edits of shown rows than the
  // view can catch up on one by one are still all shown.
  for (int row = 1; row <= 5; row++) AppendRow(panel, "many " + std::to_string(row), row);
  // The handle is copied so the lambda keeps a value and not a reference into the fixture.
  const int main = panel;
  // The callback runs when PAGE0_LONG is clicked; all its changes happen inside one callback.
  g_onLong = [main](int, int) {
    int rows = 0;
    GetNumTableRows(main, TABLE, &rows);
    // Going 10 past kTableEditLog makes more edits than the view can replay one by one; edit %
    // rows cycles through rows 1 to rows, here 6.
    for (int edit = 0; edit < static_cast<int>(ui::kTableEditLog) + 10; edit++)
      SetTableCellVal(main, TABLE, MakePoint(2, 1 + edit % rows), edit);
    // Appending and dropping inside the same callback mixes row moves with the cell edits.
    AppendRow(main, "last", 7);
    DeleteTableRows(main, TABLE, 1, 1);
  };
  // The comparison follows the click directly, so the view must be up to date when the callback
  // returns.
  QTest::mouseClick(widget(PAGE0_LONG, page0), Qt::LeftButton);
  EXPECT_EQ(ViewRows(table), ModelRows(panel, TABLE));
}

// A row already shown is moved up when the oldest goes, not drawn again: its item stays the same
// object, so a log's cost per new row does not grow with the rows it shows.
TEST_F(QtView, ATableRowShownIsMovedUpNotDrawnAgain) {
  // Clearing first makes row indexes predictable: "row i" sits at 0-based row i.
  DeleteTableRows(panel, TABLE, 1, -1);
  for (int i = 0; i < 20; i++) AppendRow(panel, "row " + std::to_string(i), i);
  auto* table = widget<QTableWidget>(TABLE);
  // The item pointer is kept so the test can see whether the row was moved or replaced.
  QTableWidgetItem* tenth = table->item(10, 0);
  ASSERT_EQ(tenth->text(), "row 10");
  AppendRow(panel, "row 20", 20);
  DeleteTableRows(panel, TABLE, 1, 1);
  // After one append and one front drop, "row 10" moves from row 10 to row 9 and must still be the
  // same item object.
  EXPECT_EQ(table->item(9, 0), tenth);
  EXPECT_EQ(tenth->text(), "row 10");
  EXPECT_EQ(ViewRows(table), ModelRows(panel, TABLE));
}

TEST_F(QtView, TabPageHiddenInThePanelFileCannotBeSelected) {
  auto* tabs = widget<QTabWidget>(TABS);
  // The loaded control has three pages, the third hidden.
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_FALSE(tabs->isTabVisible(2));
  // "&" is shown as written, not taken as the mark of an Alt+key mnemonic.
  EXPECT_TRUE(QKeySequence::mnemonic(tabs->tabText(0)).isEmpty());
  // The text stores "&&", which Qt shows as a single "&"; undoing that gives the caption as
  // written.
  EXPECT_EQ(tabs->tabText(0).replace("&&", "&"), "Channels & Alarm & COM");
}

TEST_F(QtView, CaptionsSitAboveTheirBodyAndAreNeverCutOff) {
  for (int control : {PV1, UNIT, BAUD, ADDR, PORTS}) {
    SCOPED_TRACE(control);
    QWidget* body = widget(control);
    QLabel* caption = ui::qtview::CaptionWidget(panel, control);
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    // QRect::bottom() is the last pixel row, so bottom + 1 == top means the caption sits directly
    // on the body, with no gap and no overlap.
    EXPECT_EQ(caption->geometry().bottom() + 1, body->geometry().top());
    EXPECT_EQ(caption->x(), body->x());
    // The caption is at least as wide as its text, so no character is cut off.
    EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(caption->text()));
  }
  // The long caption of a 50 px box is wider than the box.
  EXPECT_GT(ui::qtview::CaptionWidget(panel, ADDR)->width(), widget(ADDR)->width());
}

TEST_F(QtView, LedIsARoundLampLitInItsColourOrDarkWhenOff) {
  QWidget* lamp = widget(LED_AL1);
  const QPoint centre = lamp->rect().center();
  // The centre is sampled while the lamp is off and again after it is lit.
  const QColor off = PixelAt(lamp, centre);
  EXPECT_LT(off.red(), 0x80) << "an unlit red lamp is dark";
  SetCtrlVal(panel, LED_AL1, 1);
  const QColor on = PixelAt(lamp, centre);
  // Lit red: high red and low green, so this does not pass for a white or yellow lamp.
  EXPECT_GT(on.red(), 0xC0);
  EXPECT_LT(on.green(), 0x80);
  // Round: the corners of its square show the panel, not the lamp.
  const QColor corner = PixelAt(lamp, QPoint(1, 1));
  EXPECT_NE(corner, on);
  // The corner must show the window colour of the palette, not a square frame.
  EXPECT_EQ(corner, lamp->palette().color(QPalette::Window));
}

TEST_F(QtView, RingFrameColourIsPlainlyVisible) {
  // The frame is drawn on the canvas behind the control, not on the ring widget, so the pixels are
  // read from "panelCanvas".
  QWidget* canvas = window->findChild<QWidget*>("panelCanvas");
  ASSERT_NE(canvas, nullptr);
  const QRect ring = widget(BAUD)->geometry();
  // Points 2 px outside the ring's left and bottom edges fall on its frame.
  const QPoint left(ring.left() - 2, ring.center().y());
  const QPoint below(ring.center().x(), ring.bottom() + 2);
  EXPECT_EQ(PixelAt(canvas, left), QColor(Qt::red));
  EXPECT_EQ(PixelAt(canvas, below), QColor(Qt::red));
  SetCtrlAttribute(panel, BAUD, ATTR_FRAME_COLOR, UI_NEUTRAL);
  // After the frame colour changes, the same pixel must show the new colour, so the frame is drawn
  // again.
  EXPECT_EQ(PixelAt(canvas, left), QColor(0xEC, 0xE9, 0xD8));
}

TEST_F(QtView, ChineseTextUsesAFontWithItsGlyphs) {
  // Both charsets must give fonts carrying the glyphs; the default one must not fall back to fonts
  // without them.
  for (int charset : {CHARSET_DEFAULT, CHARSET_BIG5}) {
    SCOPED_TRACE(charset);
    ASSERT_EQ(SetPanelCharacterSet(panel, charset), UIE_OK);
    QMenuBar* bar = ui::qtview::MenuBarWidget(panel);
    ASSERT_NE(bar, nullptr);
    // Controls, and the menus and ring lists that open as windows of their own.
    for (QWidget* w :
         {widget(TITLE), widget(READ_ALL), widget(UNIT), static_cast<QWidget*>(bar),
          static_cast<QWidget*>(bar->actions()[0]->menu()), widget<QComboBox>(BAUD)->view()->window()}) {
      // The first font of the widget itself must carry the characters: no fallback guessing.
      const QRawFont primary = QRawFont::fromFont(w->font());
      // An invalid raw font would make every supportsCharacter check below meaningless.
      ASSERT_TRUE(primary.isValid());
      for (char32_t ch : U"五組輸入多功能監測顯示警報器開始讀取") {
        // Iterating a U"..." literal includes its terminating zero, so the loop stops there.
        if (ch == 0) break;
        EXPECT_TRUE(primary.supportsCharacter(ch))
            << w->metaObject()->className() << ": " << QFontInfo(w->font()).family().toStdString()
            << " lacks U+" << std::hex << static_cast<unsigned>(ch);
      }
    }
  }
  EXPECT_EQ(widget<QLabel>(TITLE)->text(), QString::fromUtf8("五組輸入多功能監測顯示警報器"));
  // The window title must carry the same text as the title control after the changes of charset.
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("View test 五組輸入多功能監測顯示警報器"));
}

TEST_F(QtView, SavePanelImageWritesTheWindowWithMenuBar) {
  // The folder name carries the process id, so runs in parallel do not write to the same file.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kt9m_qt_" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "panel.png").string();
  ASSERT_EQ(SavePanelImage(panel, file.c_str()), UIE_OK);
  const QImage image(QString::fromStdString(file));
  ASSERT_FALSE(image.isNull());
  // The image is in device pixels: the window size times its pixel ratio, so the saved image is
  // not scaled down on high-DPI screens.
  EXPECT_EQ(image.size(), window->size() * window->devicePixelRatioF());
  QMenuBar* bar = ui::qtview::MenuBarWidget(panel);
  ASSERT_NE(bar, nullptr);
  EXPECT_GT(bar->height(), 10);
  // The three actions are the menu bar's top-level menus.
  EXPECT_EQ(bar->actions().size(), 3);

  // panel + 1000 is not a loaded handle, and a path in a missing folder cannot be written; each
  // gives its own error code.
  EXPECT_EQ(SavePanelImage(panel + 1000, file.c_str()), UIE_BAD_PANEL);
  EXPECT_EQ(SavePanelImage(panel, (dir / "no_such_folder" / "x.png").string().c_str()), UIE_FILE);
  std::filesystem::remove_all(dir);
}

TEST_F(QtView, DiscardPanelRemovesItsWindow) {
  // QPointer turns null when its widget is deleted, so the check below shows the window was
  // destroyed, not only hidden.
  QPointer<QWidget> old = window;
  ASSERT_EQ(DiscardPanel(panel), UIE_OK);
  EXPECT_EQ(ui::qtview::PanelWidget(panel), nullptr);
  // The tab page's control must go with the panel window.
  EXPECT_EQ(ui::qtview::ControlWidget(page0, PAGE0_LONG), nullptr) << "its tab pages go with it";
  EXPECT_TRUE(old.isNull());
}

TEST_F(QtView, AHandleReusedAfterAResetGetsAFreshWindow) {
  QPointer<QWidget> old = window;
  // After the reset the handle number is free again, so the next load gets the same number while
  // the view still has a window under it.
  ui::ResetRuntime();  // no notice to the view: the old window is stale
  const int again = LoadPanel(0, DataFile("view_test.uir").c_str(), 1);
  ASSERT_EQ(again, panel);
  QWidget* fresh = ui::qtview::PanelWidget(again);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(old.isNull());
  // A fresh window for a loaded panel stays hidden until DisplayPanel, even though the stale one
  // was shown.
  EXPECT_FALSE(fresh->isVisible()) << "a loaded panel shows only once displayed";
}

TEST_F(QtView, PanelLoadedBeforeTheViewWasInstalledGetsItsWindow) {
  // With the driver removed, the load, the value and the display change only the model.
  ui::SetDriver(nullptr);
  const int early = LoadPanel(0, DataFile("view_test.uir").c_str(), 1);
  ASSERT_GT(early, 0);
  SetCtrlVal(early, PV1, 7.25);
  DisplayPanel(early);
  // Calling InitUserInterface again must create windows for panels already loaded, with their
  // current values and displayed state.
  ASSERT_EQ(InitUserInterface(0, nullptr), UIE_OK);
  QWidget* late = ui::qtview::PanelWidget(early);
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(late->isVisible());
  EXPECT_EQ(widget<QDoubleSpinBox>(PV1, early)->text(), "7.25");
  int earlyPage = 0;
  // Tab page 0 of the early panel has its own handle; its controls must get widgets as well.
  GetPanelHandleFromTabPage(early, TABS, 0, &earlyPage);
  EXPECT_NE(ui::qtview::ControlWidget(earlyPage, PAGE0_LONG), nullptr);
  DiscardPanel(early);
}

}  // namespace
}  // namespace qttest

namespace qttest {
namespace {

// A second result shown in a window that is open already comes to the front and takes the
// focus, instead of staying behind the window the user works in.
TEST_F(QtView, DisplayPanelAgainBringsItsWindowToTheFront) {
  // A second panel from the same file gets its own handle and window.
  const int second = LoadPanel(0, DataFile("view_test.uir").c_str(), 1);
  ASSERT_GT(second, 0);
  ASSERT_EQ(DisplayPanel(second), UIE_OK);
  QWidget* other = ui::qtview::PanelWidget(second);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
  // The first window is made active so the second one is behind it when it is displayed again.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // Displaying an already visible panel must raise and activate it.
  ASSERT_EQ(DisplayPanel(second), UIE_OK);
  EXPECT_TRUE(QTest::qWaitForWindowActive(other));
  EXPECT_EQ(QApplication::activeWindow(), other);
  DiscardPanel(second);
}

}  // namespace
}  // namespace qttest
