#include "common/folder_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace sfx {
namespace {

using test::TempFolder;
using test::WriteBytes;

std::wstring CurrentFolder() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, buffer);
  return buffer;
#else
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::wstring(buffer, buffer + strlen(buffer)) : L"";
#endif
}

TEST(FolderChainTest, CreatesMissingLevelsAndLeavesTheCurrentFolder) {
  TempFolder dir;
  const std::wstring before = CurrentFolder();
  std::vector<std::wstring> created;
  EXPECT_TRUE(CreateFolderChain(dir.path(), &created));  // existing
  EXPECT_TRUE(created.empty());
  EXPECT_TRUE(CreateFolderChain(dir / L"one\\two"));
  EXPECT_TRUE(test::Exists(dir / L"one\\two"));
  WriteBytes(dir / L"file", "x");
  EXPECT_FALSE(CreateFolderChain(dir / L"file\\below")) << "a file in the way";
#ifdef _WIN32
  EXPECT_FALSE(CreateFolderChain(L"Q:\\no\\such\\drive"));  // a bare drive ends the climb
#endif
  EXPECT_EQ(CurrentFolder(), before);
}

// The folders a call made, outermost first, so that a caller can remove them
// again deepest first; levels that existed are not listed, and a chain that
// fails part way still reports what it made.
TEST(FolderChainTest, ReportsTheFoldersItMade) {
  TempFolder dir;
  std::vector<std::wstring> created;
  EXPECT_TRUE(CreateFolderChain(dir / L"one\\two\\three", &created));
  EXPECT_EQ(created, (std::vector<std::wstring>{dir / L"one", dir / L"one\\two",
                                                dir / L"one\\two\\three"}));
  created.clear();
  EXPECT_TRUE(CreateFolderChain(dir / L"one\\two\\four", &created));
  EXPECT_EQ(created, std::vector<std::wstring>{dir / L"one\\two\\four"});
  created.clear();
  // A last level longer than any file system allows: its parents are made first.
  const std::wstring tooLong(300, L'x');
  EXPECT_FALSE(CreateFolderChain(dir / L"p\\q\\" + tooLong, &created));
  EXPECT_EQ(created, (std::vector<std::wstring>{dir / L"p", dir / L"p\\q"}));
}

}  // namespace
}  // namespace sfx
