#include <gtest/gtest.h>

#include "tests/support/wine_support.h"

int main(int argc, char** argv) {
  // wizstart hides and destroys its window; without a window manager Wine
  // would wait for one each time.
  sfx::test::KeepWindowsUnmanagedUnderWine(L"wizstart.exe");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
