/*
 * Sets up Wine for this executable's windows, then runs the tests.
 */
#include <gtest/gtest.h>

#include "tests/support/wine_support.h"

int main(int argc, char** argv) {
  sfx::test::KeepWindowsUnmanagedUnderWine(L"stub_unit_tests.exe");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
