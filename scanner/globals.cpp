// The scanner's program-wide state; every value starts at 0 as the program expects.
#include "scan_globals.h"

int gvUser = 0;
int gvLang = 0;
