/*
 * Checks the folder removal helpers against real files on disk: emptying a tree, removing it
 * whole, and retrying while a file in it is held open, plus two path conversions. The removal
 * tests build a tree in a TempFolder, call a helper, then compare both its result and what is
 * left. The retry test replaces the system clock with globals that its loop must set up again for
 * each case. The link swap test runs a host script alongside the deletion and meets it through
 * marker files.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "common/cleanup.h"
#include "common/folder_tools.h"
#include "common/process_environment.h"
#include "common/unique_handle.h"
#include "tests/support/host_links.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::Exists;
using test::TempFolder;
using test::WriteBytes;
using test::RemoveUnixLink;
using test::StartHostCommand;
using test::UnixPath;

TEST(DeleteFolderTreeTest, EmptiesNestedFoldersAndReadOnlyFiles) {
  TempFolder dir;
  WriteBytes(dir / L"tree\\a.txt", "a");
  WriteBytes(dir / L"tree\\sub\\deeper\\b.txt", "b");
  WriteBytes(dir / L"tree\\ro.txt", "r");
  // DeleteFileW refuses a file with this attribute, so emptying the tree takes more than a plain
  // delete.
  SetFileAttributesW((dir / L"tree\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(DeleteFolderTree(dir / L"tree"), 0);
  EXPECT_TRUE(Exists(dir / L"tree")) << "the folder itself stays";
  EXPECT_FALSE(Exists(dir / L"tree\\sub"));
  EXPECT_FALSE(Exists(dir / L"tree\\ro.txt"));
  // A missing folder counts as already empty, so the result is 0 rather than -1.
  EXPECT_EQ(DeleteFolderTree(dir / L"missing"), 0);
}

TEST(DeleteFolderTreeTest, ReportsAFileThatCannotBeDeleted) {
  TempFolder dir;
  WriteBytes(dir / L"tree\\held.txt", "h");
  // Share mode 0 denies delete sharing, which keeps the file undeletable for as long as this
  // handle is open.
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

// Names that only an extended path reaches, as a setup program may leave
// them: each is deleted, and the call ends.
TEST(DeleteFolderTreeTest, DeletesNamesWin32CannotReachAndPathsBeyond259Characters) {
  TempFolder dir;
  // The extended prefix turns off Win32 name clean-up, which would strip the trailing dot or blank
  // and could take con.txt for a device. The files must therefore be made, and later looked up,
  // through it.
  const std::wstring tree = ExtendedPath(dir / L"tree");
  // Each pass adds 41 characters until the path has at least 300, past MAX_PATH, while each single
  // name stays short enough for the file system.
  std::wstring deep = tree;
  while (deep.size() < 300) deep += L"\\" + std::wstring(40, L'd');
  const std::wstring files[] = {tree + L"\\odd.", tree + L"\\blank ", tree + L"\\con.txt",
                                tree + L"\\dots.\\inner.", deep + L"\\far.txt"};
  for (const std::wstring& file : files) {
    // Makes the parents by cutting at each backslash in turn. Cuts inside the prefix and levels
    // that already exist fail, so results are ignored; the file creation below reveals a parent
    // that is really missing.
    for (size_t cut = 0; (cut = file.find(L'\\', cut + 1)) != std::wstring::npos;)
      CreateDirectoryW(file.substr(0, cut).c_str(), nullptr);
    // Closed at the end of each pass; left open with share mode 0, it would block the deletion
    // under test.
    UniqueFileHandle made(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(made.valid()) << file;
  }
  EXPECT_EQ(DeleteFolderTree(dir / L"tree"), 0);
  for (const std::wstring& file : files)
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
  EXPECT_TRUE(Exists(dir / L"tree"));
}

// Another user swaps a folder for a link to somewhere else while the
// clean-up is deleting that folder's files (from the host side, as Wine
// shows such a link). Whatever the clean-up still deletes, the link's
// target keeps every file.
TEST(DeleteFolderTreeTest, AFolderSwappedForALinkMidwayLeavesTheLinksTargetAlone) {
  // Must be large enough that the deletion is still running when the script acts: with 3000 files
  // it swaps once 2989 or fewer remain.
  constexpr int kFiles = 3000;
  TempFolder dir;
  ASSERT_TRUE(CreateDirectoryW((dir / L"tree").c_str(), nullptr));
  const std::string host = UnixPath(dir.path());
  if (host.empty()) GTEST_SKIP() << "needs Wine's host side";
  // The host makes both folders' files (quickly), says so, and once the
  // clean-up has deleted 11 files of "victim", renames it away and puts a
  // link to "outside" in its place.
  WriteBytes(dir / L"swap.py",
             "import os, sys, time\n"
             "root, count = sys.argv[1], int(sys.argv[2])\n"
             "victim, outside = root + '/tree/victim', root + '/outside'\n"
             "for folder in (victim, outside):\n"
             "    os.mkdir(folder)\n"
             "    for k in range(count):\n"
             "        open('%s/f%05d.txt' % (folder, k), 'w').close()\n"
             "open(root + '/ready', 'w').close()\n"
             "left = count\n"
             "while left > count - 11:\n"
             "    time.sleep(0.001)\n"
             "    left = len(os.listdir(victim))\n"
             "os.rename(victim, victim + '.moved')\n"
             "os.symlink(outside, victim)\n"
             "open(root + '/swapped', 'w').write(str(left))\n");
  ASSERT_TRUE(StartHostCommand("/usr/bin/python3 " + host + "/swap.py " + host + " " +
                               std::to_string(kFiles)));
  // Waits up to 30 seconds (600 times 50 ms). Deleting before the script is ready would disturb
  // its file making and its count.
  for (int wait = 0; wait < 600 && !Exists(dir / L"ready"); ++wait) Sleep(50);
  ASSERT_TRUE(Exists(dir / L"ready"));

  DeleteFolderTree(dir / L"tree");
  for (int wait = 0; wait < 100 && !Exists(dir / L"swapped"); ++wait) Sleep(50);
  ASSERT_TRUE(Exists(dir / L"swapped"));
  // The script writes how many files were left just before the rename; 0 would mean the swap came
  // too late to test anything.
  ASSERT_GT(std::stoi(test::ReadBytes(dir / L"swapped")), 0) << "the clean-up ended before the swap";

  int kept = 0;
  WIN32_FIND_DATAW data;
  UniqueFindHandle find(FindFirstFileW((dir / L"outside\\*.txt").c_str(), &data));
  // FindFirstFileW has already delivered the first match, hence do-while; with no match the count
  // stays 0.
  if (find) do ++kept; while (FindNextFileW(find.get(), &data));
  EXPECT_EQ(kept, kFiles) << "files of the link's target deleted: " << kFiles - kept;
  RemoveUnixLink(dir / L"tree\\victim");
}

// An ordinary path is normalised before it gets the prefix, so dot parts and the trailing
// backslash go. One that already has the prefix passes unchanged, which is why "odd." keeps its
// dot.
TEST(DeleteFolderTreeTest, ExtendedPathForms) {
  const struct {
    const wchar_t* path;
    const wchar_t* extended;
  } kCases[] = {
      {L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
      {L"C:\\a\\.\\b\\..\\c\\", L"\\\\?\\C:\\a\\c"},
      {L"C:/a/b", L"\\\\?\\C:\\a\\b"},
      {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\\\?\\C:\\odd.", L"\\\\?\\C:\\odd."},
      {L"", L""},
  };
  for (const auto& c : kCases) EXPECT_EQ(ExtendedPath(c.path), c.extended) << c.path;
}

// Unlike DeleteFolderTree, RemoveTree takes the named item itself too, and returns true when
// nothing is left there, even if nothing was there before.
TEST(RemoveTreeTest, RemovesAFolderAFileOrALinkAndSaysWhetherItIsGone) {
  TempFolder dir;
  WriteBytes(dir / L"folder\\sub\\a.txt", "a");
  SetFileAttributesW((dir / L"folder\\sub").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteBytes(dir / L"file.txt", "f");
  EXPECT_TRUE(RemoveTree(dir / L"folder"));
  EXPECT_TRUE(RemoveTree(dir / L"file.txt"));
  EXPECT_TRUE(RemoveTree(dir / L"missing"));
  EXPECT_FALSE(Exists(dir / L"folder"));
  EXPECT_FALSE(Exists(dir / L"file.txt"));

  // Held open without delete sharing: emptied, but not gone.
  WriteBytes(dir / L"held\\a.txt", "a");
  {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    UniqueFileHandle held(CreateFileW((dir / L"held").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(held.valid());
    EXPECT_FALSE(RemoveTree(dir / L"held"));
    EXPECT_FALSE(Exists(dir / L"held\\a.txt"));
  }
  EXPECT_TRUE(RemoveTree(dir / L"held"));

  WriteBytes(dir / L"outside\\keep.txt", "keep");
  // Wine 8 reports success without making a link.
  if (CreateSymbolicLinkW((dir / L"link").c_str(), (dir / L"outside").c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY) &&
      Exists(dir / L"link")) {
    // Given the link itself, DeleteFolderTree fails instead of emptying the target; a link met
    // inside a tree is simply removed.
    EXPECT_EQ(DeleteFolderTree(dir / L"link"), -1) << "a link is never listed";
    EXPECT_TRUE(RemoveTree(dir / L"link"));
    EXPECT_FALSE(Exists(dir / L"link"));
    EXPECT_TRUE(Exists(dir / L"outside\\keep.txt")) << "the link's target is untouched";
  }
}

// A clock that moves only when the retry loop pauses.
DWORD g_now = 0;
std::vector<DWORD> g_pauses;
HANDLE g_heldUntilPause = INVALID_HANDLE_VALUE;
// Compared with the number of pauses so far, which is at least 1 by then, so 0 never matches.
size_t g_releaseAtPause = 0;
DWORD FakeTicks() { return g_now; }
// Advances the clock instead of waiting. The pause is recorded before the comparison, so a value
// of 3 closes the handle during the third pause and the next attempt can succeed.
void FakePause(DWORD ms) {
  g_pauses.push_back(ms);
  g_now += ms;
  if (g_pauses.size() == g_releaseAtPause && g_heldUntilPause != INVALID_HANDLE_VALUE) {
    CloseHandle(g_heldUntilPause);
    g_heldUntilPause = INVALID_HANDLE_VALUE;
  }
}

TEST(RemoveFolderWithRetriesTest, RetriesWithPausesUntilTheFolderIsGoneOrTenSecondsHavePassed) {
  const struct {
    const char* label;
    // With 0 the file is not even opened; the largest size_t holds it through all the pauses.
    size_t releaseAtPause;  // 0: never
    bool gone;
    size_t pauses;
  } kCases[] = {
      {"nothing held", 0, true, 0},
      {"released at the third pause", 3, true, 3},
      {"never released", static_cast<size_t>(-1), false, kRemovalLimitMs / kRemovalPauseMs},
  };
  for (const auto& c : kCases) {
    TempFolder dir;
    WriteBytes(dir / L"run\\sub\\a.txt", "a");
    // Starts 256 ms before the wrap. After 512 ms the clock reads 0x100, and only unsigned
    // subtraction still gives the elapsed time: 0x100 - 0xFFFFFF00 = 0x200.
    g_now = 0xFFFFFF00u;  // across the tick count's wrap
    g_pauses.clear();
    g_releaseAtPause = c.releaseAtPause;
    if (c.releaseAtPause != 0)
      g_heldUntilPause = CreateFileW((dir / L"run\\sub\\a.txt").c_str(), GENERIC_READ,
                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(RemoveFolderWithRetries(dir / L"run", {FakeTicks, FakePause}), c.gone) << c.label;
    EXPECT_EQ(Exists(dir / L"run"), !c.gone) << c.label;
    EXPECT_EQ(g_pauses.size(), c.pauses) << c.label;
    for (DWORD pause : g_pauses) EXPECT_EQ(pause, kRemovalPauseMs) << c.label;
    // Still open if the release pause was never reached. Resetting the global keeps the next case
    // from closing a stale handle.
    if (g_heldUntilPause != INVALID_HANDLE_VALUE) CloseHandle(g_heldUntilPause);
    g_heldUntilPause = INVALID_HANDLE_VALUE;
  }
}

TEST(RemoveFolderWithRetriesTest, RefusesATextThatIsNoFullPath) {
  TempFolder dir;
  WriteBytes(dir / L"Q\\kept.txt", "x");
  const std::wstring before = CurrentFolder();
  // Makes the relative text "Q" name a folder that exists, so a false result comes from refusing
  // the text and not from finding nothing.
  SetCurrentDirectoryW(dir.path().c_str());
  for (const wchar_t* text : {L"Q", L"", L"\\Q", L"C:"})
    EXPECT_FALSE(RemoveFolderWithRetries(text, SystemRetryClock())) << text;
  // The current folder belongs to the whole process, and Windows will not remove a folder while it
  // is current.
  SetCurrentDirectoryW(before.c_str());
  EXPECT_TRUE(Exists(dir / L"Q\\kept.txt"));
}

TEST(ExpandToLongPathTest, LongFormsAndUnchangedInput) {
  TempFolder dir;
  WriteBytes(dir / L"Long Folder Name\\inner file.txt", "x");
  wchar_t shortPath[MAX_PATH];
  // Needs an existing file. On a volume without short names the path may come back long already,
  // and the check below still holds.
  ASSERT_GT(GetShortPathNameW((dir / L"Long Folder Name\\inner file.txt").c_str(), shortPath, MAX_PATH), 0u);
  std::wstring longPath = ExpandToLongPath(shortPath);
  EXPECT_NE(longPath.find(L"Long Folder Name\\inner file.txt"), std::wstring::npos) << longPath;
  // "Long*" matches the folder made above, so a lookup that honoured wildcards would expand it; it
  // must come back as given.
  for (const std::wstring& unchanged :
       {dir / L"missing\\x", dir / L"Long*", std::wstring(L"nobackslash")})
    EXPECT_EQ(ExpandToLongPath(unchanged), unchanged);
}

}  // namespace
}  // namespace sfx
