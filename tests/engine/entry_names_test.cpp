/*
 * Checks the role each entry name gets: the read-me is matched by exact case and even behind a
 * folder, the no-verification name only without one.
 */
#include <gtest/gtest.h>

#include "engine/entry_names.h"

namespace sfx {
namespace {

TEST(EntryNamesTest, Roles) {
  EXPECT_TRUE(IsReadMeName(L"docs\\ShowReadMe.txt"));
  EXPECT_FALSE(IsReadMeName(L"showreadme.txt")) << "case-sensitive";
  EXPECT_TRUE(IsAppNameEntryName(L"Corvanta 12.AppNameFile"));
  EXPECT_FALSE(IsRegularEntryName(L"Corvanta 12.AppNameFile"));
  EXPECT_TRUE(IsRegularEntryName(L"setup.exe"));
  EXPECT_TRUE(IsNoVerificationName(L"SETUP.qx"));
  EXPECT_FALSE(IsNoVerificationName(L"sub\\setup.QX")) << "the whole name";
}

}  // namespace
}  // namespace sfx
