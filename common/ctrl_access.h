// Logical control registry and the typed accessors that program logic uses instead of handles.
#pragma once

// Fills pair with (panel or menu-bar handle, control or item ID) for a logical index; both are
// -1 for an index without an entry, which also raises the "unknown" message and leaves the
// index in "Ctrl_Error.txt". Returns 0 in every case. Each program links its own table.
int search_Handle_Ctrl(int index, int pair[2]);

// A registry row: the handle global (read at lookup time, main sets it after loading the panel)
// and the control or menu item ID.
struct Ctrl_Entry {
  int* handle;
  int id;
};

// The lookup shared by both programs' tables: fills pair, or (-1, -1) with the "unknown" message
// and "Ctrl_Error.txt" for an index outside the table. Returns 0.
int Ctrl_Table_Lookup(const Ctrl_Entry* table, int count, int index, int pair[2]);

// Checks after loading that each logical index 0..count-1 names a control or menu item that the
// loaded panel has: returns the first index that does not, with the text naming it, or -1. A
// panel file that lacks a control the program addresses is refused at load instead of failing
// silently each time the program addresses it.
int Ctrl_Find_Missing(int count, char* text, int size);

// Each accessor resolves the index and makes one run-time call whose status it ignores.
// Getters start from 0, so a lookup that failed (or a call that failed) gives 0.
int Set_int_Value(int index, int value);
int Get_int_Value(int index);
int Set_Ring_Index(int index, int position);
int Get_Ring_Index(int index);
int Set_float_Value(int index, float value);
float Get_float_Value(int index);
int Set_double_Value(int index, double value);
double Get_double_Value(int index);
int Set_Ctrl_Attribute(int index, int attribute, int value);
int Get_Ctrl_Attribute(int index, int attribute);
int Set_Ctrl_Attribute_TEXT(int index, int attribute, const char* text);
int Get_Ctrl_Attribute_TEXT(int index, int attribute, char* text);
int Set_Menubar_Attribute_TEXT(int index, int attribute, const char* text);
int Set_String(int index, const char* text);
int Get_String(int index, char* text);
int Set_Table_int_Value(int index, int column, int row, int value);
int Get_Table_int_Value(int index, int column, int row);
int Set_Table_float_Value(int index, int column, int row, float value);
float Get_Table_float_Value(int index, int column, int row);
int Set_Table_Ctrl_Cell_Attribute(int index, int column, int row, int attribute, int value);
int Get_Table_Ctrl_Cell_Attribute(int index, int column, int row, int attribute);
