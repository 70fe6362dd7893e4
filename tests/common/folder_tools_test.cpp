#include <gtest/gtest.h>
#include <windows.h>

#include "common/folder_tools.h"
#include "tests/test_support.h"

namespace sfx {
namespace {

using test::Exists;
using test::TempFolder;
using test::WriteBytes;

TEST(DeleteFolderTreeTest, EmptiesNestedFoldersAndReadOnlyFiles) {
  TempFolder dir;
  WriteBytes(dir / L"tree\\a.txt", "a");
  WriteBytes(dir / L"tree\\sub\\deeper\\b.txt", "b");
  WriteBytes(dir / L"tree\\ro.txt", "r");
  SetFileAttributesW((dir / L"tree\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(DeleteFolderTree(dir / L"tree"), 0);
  EXPECT_TRUE(Exists(dir / L"tree")) << "the folder itself stays";
  EXPECT_FALSE(Exists(dir / L"tree\\sub"));
  EXPECT_FALSE(Exists(dir / L"tree\\ro.txt"));
  EXPECT_EQ(DeleteFolderTree(dir / L"missing"), 0);
}

TEST(DeleteFolderTreeTest, ReportsAFileThatCannotBeDeleted) {
  TempFolder dir;
  WriteBytes(dir / L"tree\\held.txt", "h");
  HANDLE held = CreateFileW((dir / L"tree\\held.txt").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(DeleteFolderTree(dir / L"tree"), -1);
  CloseHandle(held);
  EXPECT_EQ(DeleteFolderTree(dir / L"tree"), 0);
}

TEST(DeleteFolderTreeTest, RemovesLinksWithoutEnteringThem) {
  TempFolder dir;
  WriteBytes(dir / L"outside\\keep.txt", "keep");
  WriteBytes(dir / L"tree\\a.txt", "a");
  if (!CreateSymbolicLinkW((dir / L"tree\\link").c_str(), (dir / L"outside").c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY))
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(DeleteFolderTree(dir / L"tree"), 0);
  EXPECT_FALSE(Exists(dir / L"tree\\link"));
  EXPECT_TRUE(Exists(dir / L"outside\\keep.txt")) << "the link's target is untouched";
}

TEST(ExpandToLongPathTest, LongFormsAndUnchangedInput) {
  TempFolder dir;
  WriteBytes(dir / L"Long Folder Name\\inner file.txt", "x");
  wchar_t shortPath[MAX_PATH];
  ASSERT_GT(GetShortPathNameW((dir / L"Long Folder Name\\inner file.txt").c_str(), shortPath, MAX_PATH), 0u);
  std::wstring longPath = ExpandToLongPath(shortPath);
  EXPECT_NE(longPath.find(L"Long Folder Name\\inner file.txt"), std::wstring::npos) << longPath;
  for (const std::wstring& unchanged :
       {dir / L"missing\\x", dir / L"Long*", std::wstring(L"nobackslash")})
    EXPECT_EQ(ExpandToLongPath(unchanged), unchanged);
}

}  // namespace
}  // namespace sfx
