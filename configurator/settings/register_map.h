// The instrument's parameter registers: report names and the unit label table.
#pragma once

// Room for the longest name, "I2C communication flag (read only)", and its terminator.
#define PARA_NAME_SIZE 35

// Copies the register's report name into text (at least PARA_NAME_SIZE bytes). An address
// without a name shows "address_search_Paras_name() " / "address error" and leaves text alone.
void address_search_Paras_name(int address, char* text);
// 1 when the register has a report name, so the lookup above may be asked without a fault popup.
int Paras_name_known(int address);

// The PV display label of a unit code (UTF-8): "" for 0 and for codes without a label.
const char* Unit_label(int unitCode);
