// Sets of write-all register values (the pages, the instrument, a file) and how they differ.
#pragma once

#include <string>
#include <vector>

#include "write_all.h"

// A register value as the register means it: -32768..32767 for a signed register, 0..65535 else.
int Para_value_of_register(int address, int raw16);

// The values the pages are compared with before a write all: what the instrument holds as far as
// this program knows (its last complete read all, or what write all last sent it), else what a
// loaded file holds.
enum Paras_baseline_kind { BASELINE_NONE = 0, BASELINE_INSTRUMENT = 1, BASELINE_FILE = 2 };
void Paras_baseline_set(const int values[WRITE_ALL_ENTRIES], int kind);
// A single write the instrument took: the known value of that register follows it.
void Paras_baseline_note(int address, int value);
// Nothing known any more (the instrument was reset, a write all stopped half way).
void Paras_baseline_clear(void);
// The kind, with the values copied when there is a baseline.
int Paras_baseline_get(int values[WRITE_ALL_ENTRIES]);

// Entry i of a set as a person reads it: the decimal point and unit of its channel (both taken
// from the same set), a ring's item label, else the integer.
std::string Para_shown_text(int i, const int values[WRITE_ALL_ENTRIES]);

struct Para_difference {
  int address;
  std::string name;
  std::string before;  // shown value in the first set
  std::string after;   // shown value in the second set
};
// Entries whose values differ, in write-all order.
std::vector<Para_difference> Para_differences(const int first[WRITE_ALL_ENTRIES], const int second[WRITE_ALL_ENTRIES]);
