// The accessor family: a logical index in, one run-time call out, the same in both programs.
#include "ctrl_access.h"

#include <cstdio>

#include "output_file.h"
#include "ui.h"

namespace {

// Opening the output file truncates it, so it holds only the latest bad index.
void Ctrl_Lookup_Failed(int index)
{
  MessagePopup("search_Handle_Ctrl() ", "unknown");
  // Rewritten each time: service staff only need the last bad index to find the caller.
  FILE* file = OpenOutputFile("Ctrl_Error.txt");
  if (file != nullptr) {
    std::fprintf(file, "%d", index);
    std::fclose(file);
  }
}

}  // namespace

// An index outside 0..count-1, for example 140 in a 140-row table, gives (-1, -1) with the report.
// A row whose handle global or ID reads -1 is reported too, but its values are still passed out.
// The result is 0 either way, so callers must check pair, not the return value.
int Ctrl_Table_Lookup(const Ctrl_Entry* table, int count, int index, int pair[2])
{
  int handle = -1;
  int id = -1;
  if (index >= 0 && index < count) {
    handle = *table[index].handle;
    id = table[index].id;
  }
  if (handle == -1 || id == -1) Ctrl_Lookup_Failed(index);
  pair[0] = handle;
  pair[1] = id;
  return 0;
}

// A control answers the visibility query and a menu item answers the dimmed query; either success
// counts as present. The scan stops at the first index found missing, for example "logical control
// 7 (ID 10) is missing from the panel file".
int Ctrl_Find_Missing(int count, char* text, int size)
{
  for (int index = 0; index < count; index++) {
    // Looked up directly: an index without an entry would raise the "unknown" popup here.
    int pair[2] = {-1, -1};
    search_Handle_Ctrl(index, pair);
    int value = 0;
    const bool found = GetCtrlAttribute(pair[0], pair[1], ATTR_VISIBLE, &value) >= 0 ||
                       GetMenuBarAttribute(pair[0], pair[1], ATTR_DIMMED, &value) >= 0;
    if (found) continue;
    if (text != nullptr && size > 0)
      std::snprintf(text, static_cast<size_t>(size), "logical control %d (ID %d) is missing from the panel file",
                    index, pair[1]);
    return index;
  }
  return -1;
}

// Every accessor relies on search_Handle_Ctrl filling both pair entries, which the shared lookup
// does on every path.
int Set_int_Value(int index, int value)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetCtrlVal(pair[0], pair[1], value);
  return 0;
}

int Get_int_Value(int index)
{
  int pair[2];
  int value = 0;
  search_Handle_Ctrl(index, pair);
  GetCtrlVal(pair[0], pair[1], &value);
  return value;
}

// Selects by position in the ring's list, not by item value.
int Set_Ring_Index(int index, int position)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetCtrlIndex(pair[0], pair[1], position);
  return 0;
}

int Get_Ring_Index(int index)
{
  int pair[2];
  int position = 0;
  search_Handle_Ctrl(index, pair);
  GetCtrlIndex(pair[0], pair[1], &position);
  return position;
}

// The value is widened to double before it reaches the run-time.
int Set_float_Value(int index, float value)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetCtrlVal(pair[0], pair[1], static_cast<double>(value));
  return 0;
}

float Get_float_Value(int index)
{
  int pair[2];
  float value = 0.0f;
  search_Handle_Ctrl(index, pair);
  GetCtrlVal(pair[0], pair[1], &value);
  return value;
}

int Set_double_Value(int index, double value)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetCtrlVal(pair[0], pair[1], value);
  return 0;
}

double Get_double_Value(int index)
{
  int pair[2];
  double value = 0.0;
  search_Handle_Ctrl(index, pair);
  GetCtrlVal(pair[0], pair[1], &value);
  return value;
}

int Set_Ctrl_Attribute(int index, int attribute, int value)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetCtrlAttribute(pair[0], pair[1], attribute, value);
  return 0;
}

int Get_Ctrl_Attribute(int index, int attribute)
{
  int pair[2];
  int value = 0;
  search_Handle_Ctrl(index, pair);
  GetCtrlAttribute(pair[0], pair[1], attribute, &value);
  return value;
}

int Set_Ctrl_Attribute_TEXT(int index, int attribute, const char* text)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetCtrlAttribute(pair[0], pair[1], attribute, text);
  return 0;
}

int Get_Ctrl_Attribute_TEXT(int index, int attribute, char* text)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  GetCtrlAttribute(pair[0], pair[1], attribute, text);
  return 0;
}

int Set_Menubar_Attribute_TEXT(int index, int attribute, const char* text)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetMenuBarAttribute(pair[0], pair[1], attribute, text);
  return 0;
}

int Set_String(int index, const char* text)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetCtrlVal(pair[0], pair[1], text);
  return 0;
}

int Get_String(int index, char* text)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  GetCtrlVal(pair[0], pair[1], text);
  return 0;
}

int Set_Table_int_Value(int index, int column, int row, int value)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetTableCellVal(pair[0], pair[1], MakePoint(column, row), value);
  return 0;
}

int Get_Table_int_Value(int index, int column, int row)
{
  int pair[2];
  int value = 0;
  search_Handle_Ctrl(index, pair);
  GetTableCellVal(pair[0], pair[1], MakePoint(column, row), &value);
  return value;
}

int Set_Table_float_Value(int index, int column, int row, float value)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetTableCellVal(pair[0], pair[1], MakePoint(column, row), static_cast<double>(value));
  return 0;
}

// Reads the cell as a double, matching the double that Set_Table_float_Value writes, then narrows
// it to float.
float Get_Table_float_Value(int index, int column, int row)
{
  int pair[2];
  double value = 0.0;
  search_Handle_Ctrl(index, pair);
  GetTableCellVal(pair[0], pair[1], MakePoint(column, row), &value);
  return static_cast<float>(value);
}

int Set_Table_Ctrl_Cell_Attribute(int index, int column, int row, int attribute, int value)
{
  int pair[2];
  search_Handle_Ctrl(index, pair);
  SetTableCellAttribute(pair[0], pair[1], MakePoint(column, row), attribute, value);
  return 0;
}

int Get_Table_Ctrl_Cell_Attribute(int index, int column, int row, int attribute)
{
  int pair[2];
  int value = 0;
  search_Handle_Ctrl(index, pair);
  GetTableCellAttribute(pair[0], pair[1], MakePoint(column, row), attribute, &value);
  return value;
}
