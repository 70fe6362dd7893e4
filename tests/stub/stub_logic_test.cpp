// The stub's rules that need no window: names, space figures, the folder the
// free space is asked for, the folder check, the version compare, the welcome
// line's break and the label's line split and placement.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/file_layer.h"
#include "stub/compatibility_record.h"
#include "stub/disk_space.h"
#include "stub/folder_validation.h"
#include "stub/label_text_renderer.h"
#include "stub/package_names.h"
#include "common/run_name.h"
#include "stub/unpack_folder.h"
#include "stub/welcome_title.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

TEST(StubLogicTest, VistaOrLaterIsATextCompare) {
  const struct {
    const wchar_t* version;
    bool vista;
  } kCases[] = {
      {L"5.1", false}, {L"5.2", false}, {L"6.0", true}, {L"6.1", true},
      {L"10.0", false},  // "1" sorts before "6"
      {L"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(VersionTextIsVistaOrLater(c.version), c.vista) << c.version;
}

TEST(StubLogicTest, NamesFromAppName) {
  const struct {
    const wchar_t* appName;
    const wchar_t* display;
    const wchar_t* folder;
  } kCases[] = {
      {L"", L"Corvanta 12", L"Corvanta 12"},
      {L"Acme Suite1.10", L"Acme Suite", L"Acme Suite1.10"},
      {L"X2.10", L"X", L"X2.10"},
      // Nothing would be left to name a subfolder of an existing folder.
      {L"1.10", L"Corvanta 12", L"1.10"},
      // Dots and blanks alone would name the existing folder itself.
      {L"...1.10", L"Corvanta 12", L"...1.10"},
      {L" . .1.10", L"Corvanta 12", L" . .1.10"},
      // A trailing dot is stripped by the system: "A." would be the folder "A".
      {L"A.1.10", L"Corvanta 12", L"A.1.10"},
      // Not one plain folder level: neither name comes from it. cmd.exe would
      // expand %USERNAME% in the RunOnce command at the next log-on.
      {L"..\\..\\%USERNAME%", L"Corvanta 12", L"Corvanta 12"},
      {L"%USERNAME%1.10", L"Corvanta 12", L"Corvanta 12"},
      {L"Acme\\Suite1.10", L"Corvanta 12", L"Corvanta 12"},
      {L"Acme/Suite1.10", L"Corvanta 12", L"Corvanta 12"},
      {L"..", L"Corvanta 12", L"Corvanta 12"},
      {L"Acme: Suite1.10", L"Corvanta 12", L"Corvanta 12"},
      {L"COM1.1.10", L"Corvanta 12", L"Corvanta 12"},
      {L"Acme\tSuite1.10", L"Corvanta 12", L"Corvanta 12"},
      {L"Suite 100%1.10", L"Corvanta 12", L"Corvanta 12"},
  };
  for (const auto& c : kCases) {
    PackageNames names = NamesFromAppName(c.appName, L"Corvanta 12");
    EXPECT_EQ(names.displayName, c.display) << c.appName;
    EXPECT_EQ(names.folderName, c.folder) << c.appName;
  }
}

TEST(StubLogicTest, SpaceFiguresAreWholeMebibytes) {
  EXPECT_EQ(RequiredSpaceText(0, L"."), L"0.0");
  EXPECT_EQ(RequiredSpaceText(1048575, L"."), L"0.0");
  EXPECT_EQ(RequiredSpaceText(1048576, L"."), L"1.0");
  EXPECT_EQ(RequiredSpaceText(160500000, L"."), L"153.0");
  EXPECT_EQ(FreeSpaceText(5ull * 1048576 + 1048575, L"."), L"5.0");
  // The figure passes through a float: 2^24 + 1 MiB shows as 2^24.
  EXPECT_EQ(FreeSpaceText((16777216ull + 1) * 1048576, L"."), L"16777216.0");
  // The largest figure still shows every digit of the float's value.
  EXPECT_EQ(FreeSpaceText(~0ull, L"."), L"17592186044416.0");
  EXPECT_EQ(RequiredSpaceText(-3 * 1048576, L"."), L"-3.0");
  // The user's separator, whatever its length; no digit grouping.
  EXPECT_EQ(RequiredSpaceText(160500000, L","), L"153,0");
  EXPECT_EQ(FreeSpaceText(5000ull * 1048576, L"\u066b"), L"5000\u066b0");
  EXPECT_EQ(FreeSpaceText(0, L"dec"), L"0dec0");
}

TEST(StubLogicTest, FreeSpaceQueryFolder) {
  const std::set<std::wstring> existing = {L"\\\\server\\share", L"\\\\server\\share\\deep"};
  auto exists = [&existing](const std::wstring& path) { return existing.count(path) > 0; };
  const struct {
    const wchar_t* path;
    const wchar_t* folder;  // empty: no room at all
  } kCases[] = {
      {L"C:", L""},
      {L"C:\\", L"C:\\"},
      {L"d:\\Temp\\New\\Deeper", L"d:\\"},
      {L"1:\\x", L""},
      {L"C:x", L""},
      {L"Cx\\", L""},
      {L"\\\\server\\share\\newdir", L"\\\\server\\share"},
      {L"\\\\server\\share\\new\\deeper", L"\\\\server\\share"},
      {L"\\\\server\\share\\deep\\new", L"\\\\server\\share\\deep"},
      {L"\\\\server\\share\\", L"\\\\server\\share"},
      {L"\\\\other\\share\\newdir", L"\\\\other\\share\\newdir"},  // no prefix exists
      {L"\\\\x", L"\\\\x"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FreeSpaceQueryFolder(c.path, exists), c.folder) << c.path;
}

TEST(StubLogicTest, CheckFreeSpaceEnablesExactlyWhenThereIsRoom) {
  ULARGE_INTEGER available{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &available, nullptr, nullptr));
  ASSERT_GT(available.QuadPart, 1048576u);
  const int64_t free = static_cast<int64_t>(available.QuadPart);

  const struct {
    const wchar_t* path;
    int64_t required;
    bool enough;
    bool figure;  // a real figure rather than 0
  } kCases[] = {
      {L"C:", 1, false, false},
      {L"1:\\x", 1, false, false},
      {L"C:x", 1, false, false},
      {L"C:\\", 1, true, true},
      {L"C:\\no such folder\\deeper", 1, true, true},
      {L"C:\\", 0, false, true},  // a package of 0 bytes never enables Extract
      {L"C:\\", free + (int64_t{1} << 40), false, true},
  };
  for (const auto& c : kCases) {
    FreeSpaceCheck check = CheckFreeSpace(c.path, c.required);
    EXPECT_EQ(check.enough, c.enough) << c.path << " " << c.required;
    EXPECT_EQ(check.text != FreeSpaceText(0, UserDecimalSeparator()), c.figure) << c.path;
    EXPECT_EQ(check.text.substr(check.text.size() - 2), UserDecimalSeparator() + L"0") << check.text;
  }
}

TEST(StubLogicTest, FolderForm) {
  const struct {
    const wchar_t* text;
    bool usable;
  } kCases[] = {
      {L"C:\\Temp", true},
      {L"z:\\", true},
      {L"\\\\server\\share", true},
      {L"\\\\server\\share\\new", true},
      // Drive-relative: the current folder of that drive, not a fixed place.
      {L"z:", false},
      {L"E:", false},
      {L"C:foo", false},
      {L"C:foo\\bar", false},
      // A network path needs a server and a share name.
      {L"\\\\server", false},
      {L"\\\\server\\", false},
      {L"\\\\\\share", false},
      {L"\\\\", false},
      {L"1:\\x", false},
      {L"C", false},
      {L"", false},
      {L"Temp\\x", false},
      {L"\\Temp", false},
      {L"\u00c4:\\x", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(HasUnpackFolderForm(c.text), c.usable) << c.text;
}

// Every folder and file below `root`, with each file's content.
std::map<std::wstring, std::string> TreeOf(const std::wstring& root) {
  std::map<std::wstring, std::string> tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    tree[item.path().wstring()] =
        item.is_directory() ? "<folder>" : test::ReadBytes(item.path().wstring());
  }
  return tree;
}

// The check opens the levels that exist and creates nothing (the unpack
// creates the missing ones itself and reports a failure with the same
// message): it leaves exactly what was there before.
TEST(StubLogicTest, FolderCheckLeavesTheTreeAsItFoundIt) {
  test::TempFolder temp;
  test::WriteBytes(temp / L"keep.txt", "keep");
  test::WriteBytes(temp / L"existing\\inner.txt", "inner");
  // A drive-relative text means the current folder of that drive; here that
  // is a folder holding a file, which a clean-up of such a text would empty.
  wchar_t saved[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW((temp / L"existing").c_str()));
  const std::wstring drive = temp.path().substr(0, 2);  // "C:"

  const std::wstring overLongName(300, L'a');  // longer than any file system allows
  const struct {
    std::wstring text;
    bool usable;
  } kCases[] = {
      {temp / L"existing", true},
      {temp / L"existing\\new", true},
      {temp / L"A\\B\\C", true},  // a chain of three new folders
      {temp / L"A\\B\\C\\", true},
      {drive, false},
      {drive + L"new", false},
      {drive + L"A\\B", false},
      {L"\\\\no-such-server\\share\\new", false},
      // No file system takes the last level; the unpack finds that out when
      // it creates it (message 15 then), the check does not create anything.
      {temp / L"A\\B\\" + overLongName, true},
      {temp / L"keep.txt\\sub", false},
      {L"1:\\x", false},
  };
  const auto before = TreeOf(temp.path());
  for (const auto& c : kCases) {
    EXPECT_EQ(CanUnpackInto(c.text), c.usable) << c.text;
    EXPECT_EQ(TreeOf(temp.path()), before) << c.text;
  }
  SetCurrentDirectoryW(saved);
}

TEST(StubLogicTest, UnpackFolderIsAlwaysNew) {
  const struct {
    const char* label;
    std::vector<std::wstring> existing;  // folders, or files when ending in "*"
    const wchar_t* chosen;
    const wchar_t* created;  // empty: none
  } kCases[] = {
      {"free", {}, L"P", L"P"},
      {"trailing backslash", {}, L"P\\\\", L"P"},
      {"taken", {L"P"}, L"P", L"P (2)"},
      {"taken twice", {L"P", L"P (2)"}, L"P", L"P (3)"},
      {"a file in the way", {L"P*"}, L"P", L"P (2)"},
      // A typed new nested folder: the missing level is made too (and is
      // what the clean-up removes).
      {"no parent", {}, L"missing\\P", L"missing\\P"},
  };
  for (const auto& c : kCases) {
    test::TempFolder temp;
    for (std::wstring name : c.existing) {
      if (name.back() == L'*') {
        name.pop_back();
        test::WriteBytes(temp / name, "not a folder");
      } else {
        ASSERT_TRUE(MakeFolder(temp / name));
      }
    }
    const std::wstring expected = *c.created ? temp / c.created : std::wstring();
    EXPECT_EQ(CreateNewUnpackFolder(temp / c.chosen).path, expected) << c.label;
    if (!expected.empty()) {
      EXPECT_TRUE(IsExistingFolder(expected)) << c.label;
    }
  }
  // Any user can make "P" and "P (2)" to "P (999)" in a shared temporary
  // folder first: after the few numbered tries the run takes a name of its
  // own that no one could make in advance, and still unpacks.
  test::TempFolder temp;
  ASSERT_TRUE(MakeFolder(temp / L"P"));
  for (int n = 2; n <= 999; ++n)
    ASSERT_TRUE(MakeFolder(temp / (L"P (" + std::to_wstring(n) + L")")));
  UnpackFolder own = CreateNewUnpackFolder(temp / L"P");
  ASSERT_TRUE(own.created());
  const std::wstring prefix = temp / (L"P (" + ThisRunName() + L"-");
  EXPECT_EQ(own.path.compare(0, prefix.size(), prefix), 0) << own.path;
  EXPECT_EQ(own.path.size(), prefix.size() + 17) << own.path;  // 16 random hex digits and ")"
  EXPECT_NE(UnguessableFolderName(L"P"), UnguessableFolderName(L"P"));
}

TEST(StubLogicTest, WelcomeTitleBreaksBeforeTheName) {
  const struct {
    const wchar_t* text;  // string 2
    bool breakLine;
    const wchar_t* result;
  } kCases[] = {
      {L"Welcome to %1 Installation Package", false, L"Welcome to Acme Installation Package"},
      {L"Welcome to %1 Installation Package", true, L"Welcome to\nAcme Installation Package"},
      // Chinese has no blank before the name: the break goes directly before it.
      {L"\u6b22\u8fce\u4f7f\u7528%1\u5b89\u88c5\u5305", true,
       L"\u6b22\u8fce\u4f7f\u7528\nAcme\u5b89\u88c5\u5305"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ComposeWelcomeTitle(c.text, L"Acme", c.breakLine), c.result) << c.text;
}

TEST(StubLogicTest, LabelLinesSplitAsWcstok) {
  const struct {
    const wchar_t* text;
    std::vector<std::wstring> lines;
  } kCases[] = {
      {L"", {}},
      {L"\n\n", {}},
      {L"one", {L"one"}},
      {L"one\n\ntwo", {L"one", L"two"}},
      {L"\nWelcome to\nAcme\n", {L"Welcome to", L"Acme"}},
      {L"a \r\nb", {L"a \r", L"b"}},  // only line feeds split
  };
  for (const auto& c : kCases) EXPECT_EQ(SplitLabelLines(c.text), c.lines) << c.text;
}

TEST(StubLogicTest, LabelBlockOffset) {
  EXPECT_EQ(LabelBlockOffset(LabelAlign::kStart, 100, 30), 0);
  EXPECT_EQ(LabelBlockOffset(LabelAlign::kCentre, 100, 31), 34);
  EXPECT_EQ(LabelBlockOffset(LabelAlign::kEnd, 100, 30), 70);
}

}  // namespace
}  // namespace sfx
