// Where the values on the parameter pages come from: write all sends only values the user stands behind.
#pragma once

enum Paras_source_kind {
  PARAS_FROM_NOWHERE = 0,    // panel defaults, a failed read all, or an instrument just reset
  PARAS_FROM_INSTRUMENT = 1, // a read all that succeeded
  PARAS_FROM_FILE = 2,       // a parameter file the user loaded
};

// Records where the pages' values now come from.
void Set_Paras_source(int source);
int Paras_source(void);
// 1 when the pages hold values the user stands behind, so write all may send them.
int Paras_stand_behind(void);
// 1 while the pages hold a loaded file that no complete write all has sent yet: ending the
// program then would lose it. A successful write all calls Paras_loaded_written.
int Paras_loaded_unwritten(void);
void Paras_loaded_written(void);
