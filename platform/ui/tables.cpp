// Table controls: cells holding numbers or text, column captions, and rows added or taken away.
#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime.h"

using ui::Change;
using ui::Control;
using ui::detail::CtrlRef;
using ui::detail::describe;
using ui::detail::fail;
using ui::detail::findControlOfKind;
using ui::detail::notifyChanged;

namespace {

// `place` is filled only when the lookup succeeds, and is then used as the prefix of later
// messages.
struct TableRef {
  Control* control = nullptr;
  int status = UIE_OK;
  std::string place;  // "call: panel 3, control 12 (table)" for messages
};

TableRef findTable(const char* call, int panel, int control)
{
  CtrlRef r = findControlOfKind(call, panel, control, {CTRL_TABLE}, UIE_BAD_CONTROL, "is not a table");
  if (r.status != UIE_OK) return {nullptr, r.status, {}};
  return {r.control, UIE_OK, std::string(call) + ": " + describe(*r.panel, *r.control)};
}

// `index` points into the table's flat per-cell vectors, which are stored row by row.
struct CellRef {
  Control* control = nullptr;
  std::size_t index = 0;
  int status = UIE_OK;
  std::string place;
};

// Here x is the column and y the row, both counting from 1. Index = (row − 1) × columns + (column
// − 1): in a 4-column table, column 3 of row 2 is cell 1 × 4 + 2 = 6.
CellRef findCell(const char* call, int panel, int control, Point cell)
{
  TableRef t = findTable(call, panel, control);
  if (t.status != UIE_OK) return {nullptr, 0, t.status, {}};
  const Control& c = *t.control;
  if (cell.x < 1 || cell.x > c.columns || cell.y < 1 || cell.y > c.rows) {
    return {nullptr, 0,
            fail(UIE_BAD_VALUE, t.place + " has no cell at column " + std::to_string(cell.x) + ", row " +
                                    std::to_string(cell.y)),
            {}};
  }
  const std::size_t index =
      static_cast<std::size_t>(cell.y - 1) * static_cast<std::size_t>(c.columns) + static_cast<std::size_t>(cell.x - 1);
  return {t.control, index, UIE_OK, std::move(t.place)};
}

// Logs an edit of a cell of row `row` for the views; a row edited again right away is logged once.
void noteEdit(Control& c, int row)
{
  // A row's serial is firstRowSerial + row − 1, so with firstRowSerial 10, row 3 is serial 12.
  // Each edit takes the next sequence number. If the same row was the last one logged, that entry
  // only gets the newer number, so editing one row many times in a row fills one entry. The log
  // keeps at most kTableEditLog entries and drops the oldest first.
  const long long serial = c.firstRowSerial + row - 1;
  ++c.cellEditSeq;
  if (!c.cellEdits.empty() && c.cellEdits.back().second == serial) {
    c.cellEdits.back().first = c.cellEditSeq;
    return;
  }
  c.cellEdits.emplace_back(c.cellEditSeq, serial);
  if (c.cellEdits.size() > ui::kTableEditLog) c.cellEdits.pop_front();
}

// The int overload reaches here converted to double. A number write also clears the cell's text
// and its text flag, and the edit is logged even when the value is unchanged.
int setCell(const char* call, int panel, int control, Point cell, double value)
{
  CellRef r = findCell(call, panel, control, cell);
  if (r.status != UIE_OK) return r.status;
  noteEdit(*r.control, cell.y);
  r.control->cells[r.index] = value;
  r.control->cellHoldsText[r.index] = 0;
  r.control->cellTexts[r.index].clear();
  notifyChanged(panel, control, Change::Value);
  return UIE_OK;
}

// A number asked of a cell that holds text (or the reverse) is the caller's mistake, not a 0.
CellRef readCell(const char* call, int panel, int control, Point cell, bool wantText, const void* destination)
{
  // Checks run in order: the cell, then the destination (tested only for null), then whether the
  // cell holds the wanted kind. The first failure is the one reported.
  CellRef r = findCell(call, panel, control, cell);
  if (r.status != UIE_OK) return r;
  if (destination == nullptr) return {nullptr, 0, fail(UIE_BAD_VALUE, std::string(call) + ": no place for the value"), {}};
  if ((r.control->cellHoldsText[r.index] != 0) != wantText) {
    return {nullptr, 0,
            fail(UIE_BAD_VALUE, r.place + ": the cell at column " + std::to_string(cell.x) + ", row " +
                                    std::to_string(cell.y) + (wantText ? " holds a number" : " holds text")),
            {}};
  }
  return r;
}

// Whole numbers of a real value drop the fraction toward zero, as a C conversion does.
int wholeNumber(double value)
{
  // NaN reads as 0. Values beyond int are clamped, so −2.7 gives −2 and 3e10 gives the largest
  // int.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

// Inserts `count` copies of `fill` at element `at`. The callers pass element offsets, not row
// numbers.
template <typename Cells, typename T>
void insertRows(Cells& cells, std::size_t at, std::size_t count, const T& fill)
{
  cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(at), count, fill);
}

template <typename Cells>
void eraseRows(Cells& cells, std::size_t at, std::size_t count)
{
  cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(at), cells.begin() + static_cast<std::ptrdiff_t>(at + count));
}

}  // namespace

// In this file x is the column and y the row.
Point MakePoint(int x, int y)
{
  return Point{x, y};
}

int SetTableCellVal(int panel, int control, Point cell, int value)
{
  return setCell("SetTableCellVal", panel, control, cell, value);
}

int SetTableCellVal(int panel, int control, Point cell, double value)
{
  return setCell("SetTableCellVal", panel, control, cell, value);
}

// A null text is refused before the table is looked up. Text longer than kAttributeTextMax bytes
// is cut at a UTF-8 boundary, and the cell's number is reset to 0.
int SetTableCellVal(int panel, int control, Point cell, const char* text)
{
  if (text == nullptr) return fail(UIE_BAD_VALUE, "SetTableCellVal: no text given");
  CellRef r = findCell("SetTableCellVal", panel, control, cell);
  if (r.status != UIE_OK) return r.status;
  noteEdit(*r.control, cell.y);
  r.control->cells[r.index] = 0.0;
  r.control->cellHoldsText[r.index] = 1;
  r.control->cellTexts[r.index] = ui::detail::utf8Prefix(text, ui::detail::kAttributeTextMax);
  notifyChanged(panel, control, Change::Value);
  return UIE_OK;
}

int GetTableCellVal(int panel, int control, Point cell, int* value)
{
  CellRef r = readCell("GetTableCellVal", panel, control, cell, false, value);
  if (r.status != UIE_OK) return r.status;
  *value = wholeNumber(r.control->cells[r.index]);
  return UIE_OK;
}

int GetTableCellVal(int panel, int control, Point cell, double* value)
{
  CellRef r = readCell("GetTableCellVal", panel, control, cell, false, value);
  if (r.status != UIE_OK) return r.status;
  *value = r.control->cells[r.index];
  return UIE_OK;
}

int GetTableCellVal(int panel, int control, Point cell, char* text)
{
  // The buffer must hold 256 bytes.
  CellRef r = readCell("GetTableCellVal", panel, control, cell, true, text);
  if (r.status != UIE_OK) return r.status;
  ui::detail::copyText(text, r.control->cellTexts[r.index], ui::detail::kAttributeTextMax);
  return UIE_OK;
}

int SetTableCellAttribute(int panel, int control, Point cell, int attribute, int value)
{
  CellRef r = findCell("SetTableCellAttribute", panel, control, cell);
  if (r.status != UIE_OK) return r.status;
  switch (attribute) {
    case ATTR_TEXT_COLOR: r.control->cellTextColors[r.index] = value; break;
    // Dimmed is stored as 0 or 1 whatever non-zero value is given.
    case ATTR_DIMMED: r.control->cellDimmed[r.index] = value != 0 ? 1 : 0; break;
    default:
      return fail(UIE_BAD_ATTRIBUTE, "SetTableCellAttribute: attribute " + std::to_string(attribute) +
                                         " does not apply to table cells (text colour and dimmed do)");
  }
  // The edit is logged only after an attribute actually changed, so a refused attribute leaves the
  // log alone.
  noteEdit(*r.control, cell.y);
  notifyChanged(panel, control, Change::Attribute);
  return UIE_OK;
}

int GetTableCellAttribute(int panel, int control, Point cell, int attribute, int* value)
{
  CellRef r = findCell("GetTableCellAttribute", panel, control, cell);
  if (r.status != UIE_OK) return r.status;
  if (value == nullptr) return fail(UIE_BAD_VALUE, "GetTableCellAttribute: no place for the value");
  switch (attribute) {
    case ATTR_TEXT_COLOR: *value = r.control->cellTextColors[r.index]; break;
    case ATTR_DIMMED: *value = r.control->cellDimmed[r.index]; break;
    default:
      return fail(UIE_BAD_ATTRIBUTE, "GetTableCellAttribute: attribute " + std::to_string(attribute) +
                                         " does not apply to table cells (text colour and dimmed do)");
  }
  return UIE_OK;
}

namespace {

// Checks run in order: the table, the attribute (only ATTR_LABEL_TEXT), the column number, then
// the text pointer. The same routine serves both the setter and the getter.
TableRef findColumn(const char* call, int panel, int control, int column, int attribute, const void* text)
{
  TableRef t = findTable(call, panel, control);
  if (t.status != UIE_OK) return t;
  if (attribute != ATTR_LABEL_TEXT) {
    return {nullptr,
            fail(UIE_BAD_ATTRIBUTE, std::string(call) + ": attribute " + std::to_string(attribute) +
                                        " does not apply to table columns (the label text does)"),
            {}};
  }
  if (column < 1 || column > t.control->columns) {
    return {nullptr, fail(UIE_BAD_VALUE, t.place + " has no column " + std::to_string(column)), {}};
  }
  if (text == nullptr) return {nullptr, fail(UIE_BAD_VALUE, std::string(call) + ": no text given"), {}};
  return t;
}

}  // namespace

int SetTableColumnAttribute(int panel, int control, int column, int attribute, const char* text)
{
  TableRef t = findColumn("SetTableColumnAttribute", panel, control, column, attribute, text);
  if (t.status != UIE_OK) return t.status;
  // The label is cut to kAttributeTextMax bytes at a UTF-8 boundary.
  t.control->columnLabels[static_cast<std::size_t>(column - 1)] = ui::detail::utf8Prefix(text, ui::detail::kAttributeTextMax);
  notifyChanged(panel, control, Change::Attribute);
  return UIE_OK;
}

int GetTableColumnAttribute(int panel, int control, int column, int attribute, char* text)
{
  TableRef t = findColumn("GetTableColumnAttribute", panel, control, column, attribute, text);
  if (t.status != UIE_OK) return t.status;
  // The buffer must hold 256 bytes.
  ui::detail::copyText(text, t.control->columnLabels[static_cast<std::size_t>(column - 1)], ui::detail::kAttributeTextMax);
  return UIE_OK;
}

int InsertTableRows(int panel, int control, int index, int count)
{
  TableRef t = findTable("InsertTableRows", panel, control);
  if (t.status != UIE_OK) return t.status;
  Control& c = *t.control;
  // An index of −1 appends. Otherwise rows go in before row `index`, and rows + 1 also appends.
  if (index == -1) index = c.rows + 1;
  if (index < 1 || index > c.rows + 1) {
    return fail(UIE_BAD_VALUE, t.place + ": rows go in at 1 to " + std::to_string(c.rows + 1) + " or -1 (the end), not " +
                                   std::to_string(index));
  }
  // A count of 0 passes these checks and only sends a notification.
  if (count < 0 || count > ui::kMaxTableRows - c.rows) {
    return fail(UIE_BAD_VALUE, t.place + ": " + std::to_string(count) + " more rows would pass the limit of " +
                                   std::to_string(ui::kMaxTableRows));
  }
  const std::size_t width = static_cast<std::size_t>(c.columns);
  const std::size_t at = static_cast<std::size_t>(index - 1) * width;
  const std::size_t cells = static_cast<std::size_t>(count) * width;
  // Every per-cell vector gets the same insertion so that they stay parallel. New cells start as
  // number 0 with no text, not dimmed, and in the table's text colour. With 3 columns, 2 rows
  // inserted at row 2 put 6 cells in at element 3.
  insertRows(c.cells, at, cells, 0.0);
  insertRows(c.cellTexts, at, cells, std::string());
  insertRows(c.cellHoldsText, at, cells, 0);
  insertRows(c.cellTextColors, at, cells, c.textColor);
  insertRows(c.cellDimmed, at, cells, 0);
  // Rows appended keep the serials consecutive; rows put in anywhere else renumber those after.
  if (index != c.rows + 1 && count > 0) ++c.reshapes;
  c.rows += count;
  // An active row at or after the insertion point moves down with its row.
  if (c.activeRow >= index) c.activeRow += count;  // it stays with its row
  notifyChanged(panel, control, Change::Items);
  return UIE_OK;
}

int DeleteTableRows(int panel, int control, int index, int count)
{
  TableRef t = findTable("DeleteTableRows", panel, control);
  if (t.status != UIE_OK) return t.status;
  Control& c = *t.control;
  // On an empty table any other request fails below, because no row number is valid.
  if (c.rows == 0 && count == -1) return UIE_OK;  // "all that follow" of an empty table: nothing to do
  if (index < 1 || index > c.rows) {
    return fail(UIE_BAD_VALUE, t.place + " has no row " + std::to_string(index) + " (it has " + std::to_string(c.rows) + ")");
  }
  // A count of −1 means every row from `index` to the end; a count of 0 is accepted.
  if (count == -1) count = c.rows - index + 1;
  if (count < 0 || count > c.rows - index + 1) {
    return fail(UIE_BAD_VALUE, t.place + ": cannot delete " + std::to_string(count) + " rows from row " +
                                   std::to_string(index) + " of " + std::to_string(c.rows));
  }
  const std::size_t width = static_cast<std::size_t>(c.columns);
  const std::size_t at = static_cast<std::size_t>(index - 1) * width;
  const std::size_t cells = static_cast<std::size_t>(count) * width;
  // The same range is erased from each parallel vector.
  eraseRows(c.cells, at, cells);
  eraseRows(c.cellTexts, at, cells);
  eraseRows(c.cellHoldsText, at, cells);
  eraseRows(c.cellTextColors, at, cells);
  eraseRows(c.cellDimmed, at, cells);
  // Rows dropped at the front leave the others their serials; a gap anywhere else, or rows
  // taken from the end (whose serials new rows would take again), renumbers.
  if (index == 1) {
    // Raising the first serial keeps the surviving rows' serials. With firstRowSerial 10, deleting
    // 2 rows at row 1 leaves the old row 3 as row 1, still serial 12.
    c.firstRowSerial += count;
  } else if (count > 0) {
    ++c.reshapes;
  }
  c.rows -= count;
  // An active row after the deleted range moves up: active row 5 with rows 2 and 3 deleted becomes
  // row 3. An active row inside the range leaves the table with no active cell (0, 0).
  if (c.activeRow >= index + count) {
    c.activeRow -= count;
  } else if (c.activeRow >= index) {
    c.activeRow = c.activeColumn = 0;
  }
  notifyChanged(panel, control, Change::Items);
  return UIE_OK;
}

int SetActiveTableCell(int panel, int control, Point cell)
{
  // Only an existing cell can become active; this is checked by the cell lookup.
  CellRef r = findCell("SetActiveTableCell", panel, control, cell);
  if (r.status != UIE_OK) return r.status;
  r.control->activeRow = cell.y;
  r.control->activeColumn = cell.x;
  notifyChanged(panel, control, Change::Value);
  return UIE_OK;
}

int GetActiveTableCell(int panel, int control, Point* cell)
{
  TableRef t = findTable("GetActiveTableCell", panel, control);
  if (t.status != UIE_OK) return t.status;
  if (cell == nullptr) return fail(UIE_BAD_VALUE, t.place + ": no place for the cell");
  *cell = MakePoint(t.control->activeColumn, t.control->activeRow);
  return UIE_OK;
}

int GetNumTableRows(int panel, int control, int* rows)
{
  TableRef t = findTable("GetNumTableRows", panel, control);
  if (t.status != UIE_OK) return t.status;
  // The count is the table's current number of rows, after any inserts and deletes.
  if (rows == nullptr) return fail(UIE_BAD_VALUE, t.place + ": no place for the count");
  *rows = t.control->rows;
  return UIE_OK;
}
