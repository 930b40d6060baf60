// Table controls: text cells next to numbers, column captions, and rows added and taken away.
#include <string>

#include "ui_fixture.h"

namespace uitest {
namespace {

class UiTables : public UiTest {
 protected:
  void SetUp() override
  {
    UiTest::SetUp();
    loadMain();
  }

  // Returns the cell's text, or "status N" with the failing status code when the cell cannot be
  // read as text, so one string comparison checks both the status and the value.
  std::string cellText(int column, int row)
  {
    char text[256] = "untouched";
    const int status = GetTableCellVal(panel, TABLE, MakePoint(column, row), text);
    return status == UIE_OK ? std::string(text) : "status " + std::to_string(status);
  }

  // Each row told apart: column 1 holds the row's text, column 2 its number and colour.
  void fillRows(const std::vector<std::string>& names)
  {
    // Table rows are 1-based, so names[i] goes to row i+1; {"a", "b", "c"} gives rows that rowsNow
    // reports as "a/10/1", "b/20/2" and "c/30/3". An ASSERT failing here only leaves this helper,
    // not the test.
    for (std::size_t i = 0; i < names.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      ASSERT_EQ(SetTableCellVal(panel, TABLE, MakePoint(1, row), names[i].c_str()), UIE_OK);
      ASSERT_EQ(SetTableCellVal(panel, TABLE, MakePoint(2, row), row * 10), UIE_OK);
      ASSERT_EQ(SetTableCellAttribute(panel, TABLE, MakePoint(2, row), ATTR_TEXT_COLOR, row), UIE_OK);
    }
  }

  // "name/number/colour" per row, "" for a row never filled (number 0, default colour).
  std::vector<std::string> rowsNow()
  {
    std::vector<std::string> rows;
    // The row count comes straight from the model, so this snapshot does not depend on
    // GetNumTableRows.
    const int count = ui::FindPanel(panel)->find(TABLE)->rows;
    for (int row = 1; row <= count; ++row) {
      int number = 0, color = 0;
      GetTableCellVal(panel, TABLE, MakePoint(2, row), &number);
      GetTableCellAttribute(panel, TABLE, MakePoint(2, row), ATTR_TEXT_COLOR, &color);
      char name[256] = "";
      // A fresh cell holds a number, so reading column 1 of a never-filled row as text fails; such
      // a row must also have number 0 and black text to count as empty, otherwise it is reported
      // as broken so a row whose parts came apart shows in the diff.
      if (GetTableCellVal(panel, TABLE, MakePoint(1, row), name) != UIE_OK) {
        rows.push_back(number == 0 && color == UI_BLACK ? "" : "broken row " + std::to_string(row));
        continue;
      }
      rows.push_back(std::string(name) + "/" + std::to_string(number) + "/" + std::to_string(color));
    }
    return rows;
  }
};

// Reading a text cell as a number must fail with UIE_BAD_VALUE and leave the caller's variable
// untouched (5.0 stays 5.0).
TEST_F(UiTables, ACellHoldsTextOrANumberAndSaysSoWhenAskedForTheOther)
{
  ASSERT_EQ(SetTableCellVal(panel, TABLE, MakePoint(1, 2), "CH 2 PV offset"), UIE_OK);
  EXPECT_EQ(cellText(1, 2), "CH 2 PV offset");
  double number = 5.0;
  EXPECT_EQ(GetTableCellVal(panel, TABLE, MakePoint(1, 2), &number), UIE_BAD_VALUE);
  // The error text names the cell by column first, then row.
  EXPECT_NE(std::string(GetUILastErrorText()).find("column 1, row 2 holds text"), std::string::npos)
      << GetUILastErrorText();
  EXPECT_EQ(number, 5.0);

  // A number set afterwards replaces the text; a fresh cell is a number.
  ASSERT_EQ(SetTableCellVal(panel, TABLE, MakePoint(1, 2), 3.5), UIE_OK);
  // Once the cell holds 3.5, the text read fails and cellText yields "status" plus the
  // UIE_BAD_VALUE code.
  EXPECT_EQ(cellText(1, 2), "status " + std::to_string(UIE_BAD_VALUE));
  EXPECT_NE(std::string(GetUILastErrorText()).find("holds a number"), std::string::npos);
  GetTableCellVal(panel, TABLE, MakePoint(1, 2), &number);
  EXPECT_EQ(number, 3.5);
  // Cell (2, 1) was never set, so it is a fresh number cell and cannot be read as text.
  EXPECT_EQ(cellText(2, 1), "status " + std::to_string(UIE_BAD_VALUE));

  // Chinese text comes back whole; a text beyond 255 bytes is cut between characters, not in one.
  ASSERT_EQ(SetTableCellVal(panel, TABLE, MakePoint(2, 3), "設定"), UIE_OK);
  EXPECT_EQ(cellText(2, 3), "設定");
  // The loop stops at 301 bytes: "a" plus 100 characters of 3 bytes each.
  std::string longText = "a";
  while (longText.size() < 300) longText += "儀";
  ASSERT_EQ(SetTableCellVal(panel, TABLE, MakePoint(2, 3), longText.c_str()), UIE_OK);
  // With 255 bytes allowed, "a" plus 84 characters is 1 + 84 * 3 = 253 bytes; an 85th would end at
  // byte 256, so it is dropped whole rather than split.
  EXPECT_EQ(cellText(2, 3), longText.substr(0, 253));  // "a" and 84 characters of 3 bytes

  // The table has two columns, so column 3 is out of range; a null text is refused as a bad value,
  // and REAL is not a table at all.
  EXPECT_EQ(SetTableCellVal(panel, TABLE, MakePoint(3, 1), "x"), UIE_BAD_VALUE);
  EXPECT_EQ(SetTableCellVal(panel, TABLE, MakePoint(1, 1), static_cast<const char*>(nullptr)), UIE_BAD_VALUE);
  EXPECT_EQ(SetTableCellVal(panel, REAL, MakePoint(1, 1), "x"), UIE_BAD_CONTROL);
}

TEST_F(UiTables, ColumnCaptionsComeFromTheFileAndChangeAtRunTime)
{
  char text[256] = "";
  // Column 1's caption comes from the panel file; column 2 has none there, so it reads back empty.
  ASSERT_EQ(GetTableColumnAttribute(panel, TABLE, 1, ATTR_LABEL_TEXT, text), UIE_OK);
  EXPECT_STREQ(text, "Setting");
  ASSERT_EQ(GetTableColumnAttribute(panel, TABLE, 2, ATTR_LABEL_TEXT, text), UIE_OK);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(SetTableColumnAttribute(panel, TABLE, 2, ATTR_LABEL_TEXT, "儀器"), UIE_OK);
  GetTableColumnAttribute(panel, TABLE, 2, ATTR_LABEL_TEXT, text);
  EXPECT_STREQ(text, "儀器");

  struct Bad {
    const char* what;
    int control;
    int column;
    int attribute;
    int status;
  };
  // Each bad case is tried through both the setter and the getter and must give the same status;
  // column 3 is past the last because the table has two columns.
  for (const Bad& bad : {Bad{"column 0", TABLE, 0, ATTR_LABEL_TEXT, UIE_BAD_VALUE},
                         Bad{"column past the last", TABLE, 3, ATTR_LABEL_TEXT, UIE_BAD_VALUE},
                         Bad{"a colour", TABLE, 1, ATTR_TEXT_COLOR, UIE_BAD_ATTRIBUTE},
                         Bad{"not a table", REAL, 1, ATTR_LABEL_TEXT, UIE_BAD_CONTROL}}) {
    SCOPED_TRACE(bad.what);
    EXPECT_EQ(SetTableColumnAttribute(panel, bad.control, bad.column, bad.attribute, "x"), bad.status);
    EXPECT_EQ(GetTableColumnAttribute(panel, bad.control, bad.column, bad.attribute, text), bad.status);
  }
  // After all the refused calls, column 2 still shows the caption set at run time.
  GetTableColumnAttribute(panel, TABLE, 2, ATTR_LABEL_TEXT, text);
  EXPECT_STREQ(text, "儀器");
}

// Rows move with everything they hold: text, number and colour stay together.
TEST_F(UiTables, InsertedAndDeletedRowsKeepTheOthersWhole)
{
  fillRows({"a", "b", "c"});
  struct Step {
    const char* what;
    bool insert;
    int index;
    int count;
    std::vector<std::string> after;
  };
  // Steps run in order, each on the table the previous one left. Index -1 inserts after the last
  // row and count -1 deletes through the last row; count 0 is accepted and changes nothing. Trace
  // of the first step: two rows inserted before row 2 turn a, b, c into a, "", "", b, c.
  const Step steps[] = {
      {"two before the second", true, 2, 2, {"a/10/1", "", "", "b/20/2", "c/30/3"}},
      {"one at the end", true, -1, 1, {"a/10/1", "", "", "b/20/2", "c/30/3", ""}},
      {"none", true, 1, 0, {"a/10/1", "", "", "b/20/2", "c/30/3", ""}},
      {"the two empty ones", false, 2, 2, {"a/10/1", "b/20/2", "c/30/3", ""}},
      {"the first", false, 1, 1, {"b/20/2", "c/30/3", ""}},
      {"all from the second on", false, 2, -1, {"b/20/2"}},
      {"all", false, 1, -1, {}},
      {"all of an empty table", false, 1, -1, {}},
      {"into an empty table", true, -1, 2, {"", ""}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int status = step.insert ? InsertTableRows(panel, TABLE, step.index, step.count)
                                   : DeleteTableRows(panel, TABLE, step.index, step.count);
    // The error text is printed on failure so the refused step explains itself.
    ASSERT_EQ(status, UIE_OK) << GetUILastErrorText();
    EXPECT_EQ(rowsNow(), step.after);
  }
  // Every per-cell store keeps one entry per cell, so a view never reads past one.
  const ui::Control& table = *ui::FindPanel(panel)->find(TABLE);
  // After the last step the table has two empty rows of two columns, so every store must hold 2 *
  // 2 = 4 entries.
  for (std::size_t size : {table.cells.size(), table.cellTexts.size(), table.cellHoldsText.size(),
                           table.cellTextColors.size(), table.cellDimmed.size()}) {
    EXPECT_EQ(size, 4u);
  }
}

// The active cell (a log's newest row) stays on its row as rows come and go above it, and goes
// with its row.
TEST_F(UiTables, ActiveCellStaysWithItsRow)
{
  // The active cell starts on row 3, the row holding "c".
  fillRows({"a", "b", "c"});
  ASSERT_EQ(SetActiveTableCell(panel, TABLE, MakePoint(1, 3)), UIE_OK);
  struct Step {
    const char* what;
    bool insert;
    int index;
    int count;
    int activeRow;  // 0: none
  };
  // Trace: two rows above move it from 3 to 5; an appended row leaves it at 5; deleting row 1
  // moves it to 4; deleting row 5 below leaves 4; deleting row 4 clears it (0); a later insert
  // does not bring it back.
  const Step steps[] = {
      {"two rows above", true, 1, 2, 5},   {"one row below", true, -1, 1, 5}, {"the first row", false, 1, 1, 4},
      {"the row below", false, 5, 1, 4},   {"its own row", false, 4, 1, 0},   {"a row after it went", true, 1, 1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(step.insert ? InsertTableRows(panel, TABLE, step.index, step.count)
                          : DeleteTableRows(panel, TABLE, step.index, step.count),
              UIE_OK);
    int rows = -1;
    ASSERT_EQ(GetNumTableRows(panel, TABLE, &rows), UIE_OK);
    // GetNumTableRows must agree with the model's own row count after every step.
    EXPECT_EQ(rows, ui::FindPanel(panel)->find(TABLE)->rows);
    Point active = MakePoint(-1, -1);
    ASSERT_EQ(GetActiveTableCell(panel, TABLE, &active), UIE_OK);
    EXPECT_EQ(active.y, step.activeRow);
  }
  // Only a cell the table has can be made active.
  EXPECT_EQ(SetActiveTableCell(panel, TABLE, MakePoint(1, 99)), UIE_BAD_VALUE);
  EXPECT_EQ(SetActiveTableCell(panel, TABLE, MakePoint(0, 1)), UIE_BAD_VALUE);
  EXPECT_EQ(SetActiveTableCell(panel, TEXT, MakePoint(1, 1)), UIE_BAD_CONTROL);
}

TEST_F(UiTables, RowChangesOutsideTheTableAreRefusedAndChangeNothing)
{
  fillRows({"a", "b", "c"});
  // Each refused call is compared against this snapshot, and since every case fails, the table
  // keeps its three rows throughout.
  const std::vector<std::string> before = rowsNow();
  struct Bad {
    const char* what;
    bool insert;
    int control;
    int index;
    int count;
    int status;
  };
  // With three rows, inserting kMaxTableRows - 2 would make kMaxTableRows + 1, one over the limit,
  // while kMaxTableRows - 3 afterwards reaches it exactly. Deleting 3 rows from row 2 asks for
  // more than the two rows (2 and 3) that follow.
  for (const Bad& bad : {Bad{"insert at row 0", true, TABLE, 0, 1, UIE_BAD_VALUE},
                         Bad{"insert past the end", true, TABLE, 5, 1, UIE_BAD_VALUE},
                         Bad{"insert a negative count", true, TABLE, 1, -2, UIE_BAD_VALUE},
                         Bad{"insert past the row limit", true, TABLE, -1, ui::kMaxTableRows - 2, UIE_BAD_VALUE},
                         Bad{"insert into a numeric", true, REAL, -1, 1, UIE_BAD_CONTROL},
                         Bad{"delete row 0", false, TABLE, 0, 1, UIE_BAD_VALUE},
                         Bad{"delete past the last row", false, TABLE, 4, 1, UIE_BAD_VALUE},
                         Bad{"delete more rows than follow", false, TABLE, 2, 3, UIE_BAD_VALUE},
                         Bad{"delete a negative count", false, TABLE, 1, -2, UIE_BAD_VALUE}}) {
    SCOPED_TRACE(bad.what);
    const int status = bad.insert ? InsertTableRows(panel, bad.control, bad.index, bad.count)
                                  : DeleteTableRows(panel, bad.control, bad.index, bad.count);
    EXPECT_EQ(status, bad.status);
    EXPECT_EQ(rowsNow(), before);
  }
  // Up to the limit is fine.
  EXPECT_EQ(InsertTableRows(panel, TABLE, -1, ui::kMaxTableRows - 3), UIE_OK);
}

// A user's click on a row makes it the active cell (value changed); a double click opens it
// (commit); a table a user cannot reach takes neither, and a cell outside the table is nothing.
TEST_F(UiTables, AUserSelectsARowAndOpensItWithADoubleClick)
{
  struct Case {
    const char* what;
    bool open;
    int row;
    std::vector<int> events;
    int activeRow;
  };
  // Cases run in order, each starting from the active row the previous one left. A click on the
  // row already active sends no value-changed event, a double click there still commits, and rows
  // 4 and 0 lie outside the table, so they change nothing.
  const Case kCases[] = {
      {"a click on row 2", false, 2, {EVENT_VAL_CHANGED}, 2},
      {"a click on the row already chosen", false, 2, {}, 2},
      {"a double click on row 3", true, 3, {EVENT_VAL_CHANGED, EVENT_COMMIT}, 3},
      {"a double click on the row already chosen", true, 3, {EVENT_COMMIT}, 3},
      {"a click past the last row", false, 4, {}, 3},
      {"a double click above the first row", true, 0, {}, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The log is cleared so only this case's callbacks are counted.
    log().calls.clear();
    if (c.open) {
      driver.openCell(panel, TABLE, c.row);
    } else {
      driver.selectCell(panel, TABLE, c.row);
    }
    std::vector<int> events;
    // Every control callback must come from the table itself; events are collected in arrival
    // order.
    for (const Call& call : callsOf("ctrl")) {
      EXPECT_EQ(call.id, TABLE);
      events.push_back(call.event);
    }
    EXPECT_EQ(events, c.events);
    Point cell = MakePoint(0, 0);
    ASSERT_EQ(GetActiveTableCell(panel, TABLE, &cell), UIE_OK);
    EXPECT_EQ(cell.y, c.activeRow);
  }
  // Dimming the table must block the double click: no callbacks, and the active row stays at 3
  // from the last case.
  ASSERT_EQ(SetCtrlAttribute(panel, TABLE, ATTR_DIMMED, 1), UIE_OK);
  log().calls.clear();
  driver.openCell(panel, TABLE, 1);
  EXPECT_TRUE(callsOf("ctrl").empty()) << "a dimmed table takes no click";
  Point cell = MakePoint(0, 0);
  ASSERT_EQ(GetActiveTableCell(panel, TABLE, &cell), UIE_OK);
  EXPECT_EQ(cell.y, 3);
}

}  // namespace
}  // namespace uitest
