// A write past the file-size limit (ulimit -f) must fail with EFBIG, so the program's own error
// paths name the reason; by default the kernel's SIGXFSZ ends the program mid-write instead,
// leaving half-written and temporary files behind.
#include <csignal>

#include "util.h"

void IgnoreFileSizeSignal(void) { std::signal(SIGXFSZ, SIG_IGN); }
