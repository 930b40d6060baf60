// The configurator KT9M: the Qt view, then the start-up and the event loop.
#include <cstdio>

#include "qt_view.h"
#include "startup.h"
#include "ui.h"

int main(int argc, char** argv)
{
  if (InitUserInterface(argc, argv) < 0) {
    std::fprintf(stderr, "KT9M: no user interface: %s\n", GetUILastErrorText());
    return 1;
  }
  return KT9M_main();
}
