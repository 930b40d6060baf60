// Test entry of the Qt view tests: the application and the view exist before any test runs.
#include <gtest/gtest.h>

#include "qt_view.h"
#include "ui.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest discovery) needs no display.
  if (!GTEST_FLAG_GET(list_tests) && InitUserInterface(argc, argv) != UIE_OK) return 1;
  return RUN_ALL_TESTS();
}
