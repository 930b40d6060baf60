// Where the values on the parameter pages come from: write all sends only values the user stands behind.
#include "paras_source.h"

namespace {

// Nothing is known at start: the pages show the panel file's defaults, which are no instrument's
// settings and must never reach one.
int gvParas_Source = PARAS_FROM_NOWHERE;
int gvLoaded_Unwritten = 0;

}  // namespace

void Set_Paras_source(int source) {
  gvParas_Source = source;
  gvLoaded_Unwritten = source == PARAS_FROM_FILE;
}

int Paras_loaded_unwritten(void) { return gvLoaded_Unwritten; }

void Paras_loaded_written(void) { gvLoaded_Unwritten = 0; }

int Paras_source(void) { return gvParas_Source; }

int Paras_stand_behind(void) {
  return gvParas_Source == PARAS_FROM_INSTRUMENT || gvParas_Source == PARAS_FROM_FILE;
}
