#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <utility>
#include <vector>

#include "common/text.h"
#include "engine/list_file.h"
#include "engine/package_assembly.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::TempFolder;
using test::WriteBytes;

TEST(ListFileTest, DerivedPaths) {
  const struct {
    const wchar_t* program;
    const wchar_t* folder;
    const wchar_t* list;
  } kCases[] = {
      {L"C:\\tools\\sfxbuild.exe", L"C:\\tools", L"C:\\tools\\sfxbuild.txt"},
      {L"C:\\tools\\my.build.exe", L"C:\\tools", L"C:\\tools\\my.build.txt"},
      {L"sfxbuild", L"", L"txt"},
  };
  for (const auto& c : kCases) {
    BuilderPaths paths = DeriveBuilderPaths(c.program);
    EXPECT_EQ(paths.builderFolder, c.folder) << c.program;
    EXPECT_EQ(paths.listFilePath, c.list) << c.program;
  }
}

std::vector<std::wstring> Names(const PackageArchive& archive) {
  std::vector<std::wstring> names;
  for (int i = 0; i < archive.GetEntryCount(); ++i) names.push_back(archive.Entry(i).name);
  return names;
}

// Each list is written with "<D>" standing for the test folder.
TEST(ListFileTest, LinesKeysAndQuirks) {
  TempFolder dir;
  for (const wchar_t* name : {L"a.exe", L"b.txt", L"c.txt", L"x&y.txt", L"data\\d1.txt"})
    WriteBytes(dir / name, "x");
  const struct {
    const char* what;
    std::wstring list;
    std::vector<std::wstring> names;
    std::wstring target;
  } kCases[] = {
      {"file, folder and target",
       L"filepath=<D>\\a.exe\r\nfilepathroot=<D>\r\nfolderpath=<D>\\data\r\n"
       L"folderpathroot=<D>\r\ntarget=<D>\\out.exe\r\n",
       {L"a.exe", L"data\\d1.txt"}, L"<D>\\out.exe"},
      {"CR alone ends a line", L"filepath=<D>\\a.exe\rfilepathroot=<D>\r", {L"a.exe"}, L""},
      {"blank lines after the end", L"target=t\r\n\r\n\r\n  \r\n", {}, L"t"},
      {"comments and lines of blanks",
       L"# a comment\r\n; another\r\n   \r\nfilepath=<D>\\c.txt\r\nfilepathroot=<D>\r\n", {L"c.txt"}, L""},
      {"two targets: the last wins", L"target=first\r\ntarget=second\r\n", {}, L"second"},
      {"a byte-order mark", L"\uFEFFtarget=t\r\n", {}, L"t"},
      {"ampersands arrive decoded",
       L"filepath=<D>\\x&y.txt\r\nfilepathroot=<D>\r\n", {L"x&y.txt"}, L""},
  };
  for (const auto& c : kCases) {
    std::wstring text = c.list;
    ReplaceAll(text, L"<D>", dir.path());
    std::wstring expectedTarget = c.target;
    ReplaceAll(expectedTarget, L"<D>", dir.path());
    PackageArchive archive;
    ListOutcome outcome = ApplyListText(text, archive);
    EXPECT_EQ(outcome.problem, ListProblem::kNone) << c.what;
    EXPECT_EQ(outcome.target, expectedTarget) << c.what;
    EXPECT_EQ(Names(archive), c.names) << c.what;
  }
}

// A list that the reading would cut short or misread (a line dropped, a key
// ignored, a method lost) is refused with its line, before anything is
// added. "<D>" stands for the test folder.
TEST(ListFileTest, ListsReadShortAreRefusedWithTheirLine) {
  TempFolder dir;
  WriteBytes(dir / L"a.exe", "x");
  const std::wstring file = L"filepath=<D>\\a.exe\r\nfilepathroot=<D>\r\n";
  const struct {
    const char* what;
    std::wstring list;
    ListLineIssue issue;
    int line;
  } kCases[] = {
      {"an unknown key", file + L"filepat=<D>\\b.txt\r\n", ListLineIssue::kUnknownKey, 3},
      {"a key in capitals", L"FILEPATH=<D>\\a.exe\r\n", ListLineIssue::kUnknownKey, 1},
      {"a blank before the key", file + L" target=x\r\n", ListLineIssue::kUnknownKey, 3},
      {"a root line alone", L"target=x\r\nfilepathroot=<D>\r\n", ListLineIssue::kStrayRoot, 2},
      {"line feeds only", L"filepath=<D>\\a.exe\nfilepathroot=<D>\ntarget=x\n",
       ListLineIssue::kLoneLineFeed, 1},
      {"one line feed alone among CR LF", file + L"target=x\nmethod=lzma\r\n",
       ListLineIssue::kLoneLineFeed, 3},
      {"line feeds only after CR LF lines", file + L"target=x\nmethod=lzma\n",
       ListLineIssue::kLoneLineFeed, 3},
      {"a last line without its CR", file + L"method=lzma", ListLineIssue::kTextAfterLastLine, 3},
      {"a blank line in the middle", file + L"\r\nfilepath=<D>\\b.txt\r\nfilepathroot=<D>\r\n",
       ListLineIssue::kLinesAfterEnd, 4},
      {"text after blank lines", file + L"\r\n\r\n  \r\ntarget=x\r\n", ListLineIssue::kLinesAfterEnd, 6},
  };
  for (const auto& c : kCases) {
    std::wstring text = c.list;
    ReplaceAll(text, L"<D>", dir.path());
    PackageArchive archive;
    ListOutcome outcome = ApplyListText(text, archive);
    EXPECT_EQ(outcome.problem, ListProblem::kListLine) << c.what;
    EXPECT_EQ(outcome.lineIssue, c.issue) << c.what;
    EXPECT_EQ(outcome.line, c.line) << c.what;
    EXPECT_EQ(archive.GetEntryCount(), 0) << c.what;
  }
}

// Bytes that are no UTF-8 text are found while decoding, with their line.
TEST(ListFileTest, BytesThatAreNoUtf8AreRefused) {
  const struct {
    const char* what;
    std::string bytes;
    int line;  // 0: accepted
  } kCases[] = {
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFtarget=C:\\Pak\xC3\xA9\r\n", 0},
      {"four-byte UTF-8", "target=\xF0\x9F\x93\xA6\r\n", 0},
      {"zero bytes at the end only", std::string("target=x\r\n\0\0", 12), 0},
      {"UTF-16LE", std::string("t\0a\0r\0g\0e\0t\0=\0x\0\r\0\n\0", 20), 1},
      {"UTF-16LE with its byte-order mark", std::string("\xFF\xFEt\0\r\0", 6), 1},
      {"UTF-16BE with its byte-order mark", std::string("\xFE\xFF\0t\0\r", 6), 1},
      {"a Latin-1 letter on line 2", "target=x\r\ntarget=C:\\Pak\xE9\r\n", 2},
      {"an overlong slash", "target=\xC0\xAF\r\n", 1},
      {"a surrogate", "target=\xED\xA0\x80\r\n", 1},
      {"a sequence cut short at the end", "target=x\r\n\xE2\x82", 2},
      {"text after a zero byte", std::string("target=x\r\n\0target=y\r\n", 22), 2},
  };
  for (const auto& c : kCases) {
    int line = -1;
    const std::wstring text = DecodeListBytes(c.bytes.data(), c.bytes.size(), &line);
    EXPECT_EQ(line, c.line) << c.what;
    PackageArchive archive;
    ListOutcome outcome = ApplyListText(text, archive, line);
    if (c.line == 0) {
      EXPECT_EQ(outcome.problem, ListProblem::kNone) << c.what;
    } else {
      EXPECT_EQ(outcome.problem, ListProblem::kListLine) << c.what;
      EXPECT_EQ(outcome.lineIssue, ListLineIssue::kNotUtf8) << c.what;
      EXPECT_EQ(outcome.line, c.line) << c.what;
    }
  }
}

// method= picks the entry compression; a name the builder does not know
// stops the list rather than building a package the user did not ask for.
TEST(ListFileTest, MethodLine) {
  const struct {
    const wchar_t* list;
    format::EntryMethod method;
    ListProblem problem;
  } kCases[] = {
      {L"target=x\r", format::EntryMethod::kZlib, ListProblem::kNone},
      {L"method=lzma\r", format::EntryMethod::kLzma, ListProblem::kNone},
      {L"method=LZMA\r\n", format::EntryMethod::kLzma, ListProblem::kNone},
      {L"method=lzma\rmethod=zlib\r", format::EntryMethod::kZlib, ListProblem::kNone},
      {L"method=lzma\r\rmethod=zlib\r", format::EntryMethod::kZlib, ListProblem::kListLine},
      {L"method=bzip2\r", format::EntryMethod::kZlib, ListProblem::kUnknownMethod},
      {L"method=\r", format::EntryMethod::kZlib, ListProblem::kUnknownMethod},
      {L"method=lzma \r", format::EntryMethod::kZlib, ListProblem::kUnknownMethod},
  };
  for (const auto& c : kCases) {
    PackageArchive archive;
    ListOutcome outcome = ApplyListText(c.list, archive);
    EXPECT_EQ(outcome.problem, c.problem) << c.list;
    EXPECT_EQ(archive.WriteMethod(), c.method) << c.list;
    if (c.problem == ListProblem::kUnknownMethod) {
      EXPECT_EQ(outcome.path.compare(0, 7, L"method="), 0) << "the line is named";
    }
  }
}

TEST(ListFileTest, ReadingTheFile) {
  TempFolder dir;
  std::wstring text;
  EXPECT_EQ(ReadListFile(dir / L"missing.txt", &text), ListFileStatus::kMissing);

  // UTF-8 decoded, "&amp;" replaced; a zero byte ends the text, and text
  // after it is reported (its line).
  WriteBytes(dir / L"list.txt",
             std::string("target=C:\\Pak\xC3\xA9 &amp; co\\out.exe\r\n\0ignored", 42));
  int notUtf8Line = -1;
  ASSERT_EQ(ReadListFile(dir / L"list.txt", &text, &notUtf8Line), ListFileStatus::kRead);
  EXPECT_EQ(text, L"target=C:\\Pak\u00e9 & co\\out.exe\r\n");
  EXPECT_EQ(notUtf8Line, 2);

  // A byte-order mark is skipped: the first line keeps its key.
  WriteBytes(dir / L"bom1.txt", "\xEF\xBB\xBFtarget=only\r\n");
  ASSERT_EQ(ReadListFile(dir / L"bom1.txt", &text), ListFileStatus::kRead);
  PackageArchive archive;
  EXPECT_EQ(ApplyListText(text, archive).target, L"only");

  // A list longer than 99999 units is read whole.
  std::string longList;
  while (longList.size() < 200000) longList += "; padding line that no key matches\r\n";
  longList += "target=end\r\n";
  WriteBytes(dir / L"long.txt", longList);
  ASSERT_EQ(ReadListFile(dir / L"long.txt", &text), ListFileStatus::kRead);
  EXPECT_EQ(ApplyListText(text, archive).target, L"end");

  WriteBytes(dir / L"empty.txt", "");
  EXPECT_EQ(ReadListFile(dir / L"empty.txt", &text), ListFileStatus::kRead);
  EXPECT_EQ(text, L"");
}

// A list packs every file it names or nothing: each problem names the path
// it is about. "<D>" stands for the test folder.
TEST(ListFileTest, ProblemsStopTheList) {
  TempFolder dir;
  WriteBytes(dir / L"pkg\\setup.exe", "x");
  WriteBytes(dir / L"pkg\\data\\a.txt", "x");
  const struct {
    const char* what;
    std::wstring list;
    ListProblem problem;
    std::wstring path;
  } kCases[] = {
      {"a missing file", L"filepath=<D>\\pkg\\setup.exe\rfilepathroot=<D>\\pkg\r"
       L"filepath=<D>\\pkg\\gone.exe\rfilepathroot=<D>\\pkg\r",
       ListProblem::kUnreadableFile, L"<D>\\pkg\\gone.exe"},
      {"a missing folder", L"folderpath=<D>\\nothing\rfolderpathroot=<D>\r",
       ListProblem::kUnreadableFile, L"<D>\\nothing"},
      {"a device name", L"filepath=<D>\\pkg\\CON.txt\rfilepathroot=<D>\\pkg\r",
       ListProblem::kRefusedName, L"<D>\\pkg\\CON.txt"},
      {"a name ending in a dot", L"filepath=<D>\\pkg\\trail.\rfilepathroot=<D>\\pkg\r",
       ListProblem::kRefusedName, L"<D>\\pkg\\trail."},
      {"the root line missing", L"filepath=<D>\\pkg\\setup.exe\rtarget=<D>\\out.exe\r",
       ListProblem::kBadRoot, L"<D>\\pkg\\setup.exe"},
      {"a root that is not a leading folder",
       L"filepath=<D>\\pkg\\setup.exe\rfilepathroot=<D>\\pk\r", ListProblem::kBadRoot,
       L"<D>\\pkg\\setup.exe"},
      {"a folder's root elsewhere", L"folderpath=<D>\\pkg\\data\rfolderpathroot=<D>\\elsewhere\r",
       ListProblem::kBadRoot, L"<D>\\pkg\\data\\a.txt"},
  };
  for (const auto& c : kCases) {
    std::wstring text = c.list, path = c.path;
    ReplaceAll(text, L"<D>", dir.path());
    ReplaceAll(path, L"<D>", dir.path());
    PackageArchive archive;
    ListOutcome outcome = ApplyListText(text, archive);
    EXPECT_EQ(outcome.problem, c.problem) << c.what;
    EXPECT_EQ(outcome.path, path) << c.what;
  }
  // The root line missing does not swallow the target line after it.
  PackageArchive archive;
  std::wstring list = L"filepath=<D>\\pkg\\setup.exe\rtarget=<D>\\out.exe\r";
  ReplaceAll(list, L"<D>", dir.path());
  EXPECT_EQ(ApplyListText(list, archive).target, dir / L"out.exe");
}

// Every listed path is an entry of its own, even when it reaches a file
// packed already: unpacked, the tree must hold it too. Only the same path
// listed again (in other letter case where that is the same file) is one
// entry. Two paths whose names are equal ignoring case would land on each
// other when unpacked on Windows, so the list is refused and both are named.
// (These cases once packed another path to the same file once, by its
// identity, and so left files out of the package.)
// "<D>" stands for the test folder.
TEST(ListFileTest, EveryPathIsAnEntryTwoPathsUnderOneNameAreRefused) {
  TempFolder dir;
  for (const wchar_t* name : {L"pkg\\setup.exe", L"pkg\\sub\\b.txt", L"one\\x.txt", L"two\\X.TXT",
                              L"three\\x.txt", L"one\\\u00e9.txt", L"two\\\u00c9.txt",
                              L"one\\\u0434.txt", L"two\\\u0414.txt",
                              // Deseret letters: the upcase table does not fold them
                              L"deseret\\\U00010428.txt", L"deseret\\\U00010400.txt"})
    WriteBytes(dir / name, "x");
  const struct {
    const char* what;
    std::wstring list;
    std::vector<std::wstring> names;  // when the list is packed
    std::wstring earlier{}, path{};   // when it is refused
  } kCases[] = {
      {"the same path twice",
       L"filepath=<D>\\pkg\\setup.exe\rfilepathroot=<D>\\pkg\r"
       L"filepath=<D>\\pkg\\setup.exe\rfilepathroot=<D>\\pkg\r",
       {L"setup.exe"}},
      {"the same path twice, in slashes and backslashes",
       L"filepath=<D>\\pkg\\setup.exe\rfilepathroot=<D>\\pkg\r"
       L"folderpath=<D>/pkg\rfolderpathroot=<D>/pkg\r",
       {L"setup.exe", L"sub\\b.txt"}},
      {"another path to the same file under the same name",
       L"filepath=<D>\\pkg\\sub\\b.txt\rfilepathroot=<D>\\pkg\r"
       L"filepath=<D>\\pkg\\..\\pkg\\sub\\b.txt\rfilepathroot=<D>\\pkg\\..\\pkg\r",
       {}, L"<D>\\pkg\\sub\\b.txt", L"<D>\\pkg\\..\\pkg\\sub\\b.txt"},
      {"a folder walk meets a file listed before under another name",
       L"filepath=<D>\\pkg\\sub\\b.txt\rfilepathroot=<D>\\pkg\\sub\r"
       L"folderpath=<D>\\pkg\rfolderpathroot=<D>\\pkg\r",
       {L"b.txt", L"sub\\b.txt", L"setup.exe"}},
      {"names the table does not fold",
       L"folderpath=<D>\\deseret\rfolderpathroot=<D>\r",
       {L"deseret\\\U00010400.txt", L"deseret\\\U00010428.txt"}},
#ifdef _WIN32
      {"the same file in other letter case",
       L"filepath=<D>\\pkg\\setup.exe\rfilepathroot=<D>\\pkg\r"
       L"filepath=<D>\\PKG\\SETUP.EXE\rfilepathroot=<D>\\PKG\r",
       {L"setup.exe"}},
#endif
      {"one name from two roots",
       L"filepath=<D>\\one\\x.txt\rfilepathroot=<D>\\one\r"
       L"filepath=<D>\\three\\x.txt\rfilepathroot=<D>\\three\r",
       {}, L"<D>\\one\\x.txt", L"<D>\\three\\x.txt"},
      {"names that differ in case",
       L"filepath=<D>\\one\\x.txt\rfilepathroot=<D>\\one\r"
       L"filepath=<D>\\two\\X.TXT\rfilepathroot=<D>\\two\r",
       {}, L"<D>\\one\\x.txt", L"<D>\\two\\X.TXT"},
      {"e acute in both cases, the second in a folder walk",
       L"filepath=<D>\\one\\\u00e9.txt\rfilepathroot=<D>\\one\r"
       L"folderpath=<D>\\two\rfolderpathroot=<D>\\two\r",
       {}, L"<D>\\one\\\u00e9.txt", L"<D>\\two\\\u00c9.txt"},
      {"Cyrillic de in both cases",
       L"filepath=<D>\\two\\\u0414.txt\rfilepathroot=<D>\\two\r"
       L"filepath=<D>\\one\\\u0434.txt\rfilepathroot=<D>\\one\r",
       {}, L"<D>\\two\\\u0414.txt", L"<D>\\one\\\u0434.txt"},
  };
  for (const auto& c : kCases) {
    std::wstring text = c.list, earlier = c.earlier, path = c.path;
    for (std::wstring* s : {&text, &earlier, &path}) ReplaceAll(*s, L"<D>", dir.path());
    PackageArchive archive;
    ListOutcome outcome = ApplyListText(text, archive);
    if (path.empty()) {
      EXPECT_EQ(outcome.problem, ListProblem::kNone) << c.what;
      EXPECT_EQ(Names(archive), c.names) << c.what;
    } else {
      EXPECT_EQ(outcome.problem, ListProblem::kNameClash) << c.what;
      EXPECT_EQ(outcome.earlierPath, earlier) << c.what;
      EXPECT_EQ(outcome.path, path) << c.what;
    }
  }
}

#ifndef _WIN32
// A case-sensitive file system holds both names in one folder: the walk that
// meets the second refuses the list, naming both files.
TEST(ListFileTest, OneFolderHoldingBothCasesIsRefused) {
  for (const auto& pair : {std::pair{L"\u00e9.txt", L"\u00c9.txt"}, std::pair{L"\u0434.txt", L"\u0414.txt"}}) {
    TempFolder dir;
    WriteBytes(dir / (std::wstring(L"src\\") + pair.first), "lower");
    WriteBytes(dir / (std::wstring(L"src\\") + pair.second), "upper");
    std::wstring list = L"folderpath=<D>\\src\rfolderpathroot=<D>\r";
    ReplaceAll(list, L"<D>", dir.path());
    PackageArchive archive;
    ListOutcome outcome = ApplyListText(list, archive);
    EXPECT_EQ(outcome.problem, ListProblem::kNameClash);
    // The walk takes the upper case first: the order compares upcased
    // units and, between equal ones, the units themselves.
    EXPECT_EQ(outcome.earlierPath, dir / (std::wstring(L"src\\") + pair.second));
    EXPECT_EQ(outcome.path, dir / (std::wstring(L"src\\") + pair.first));
  }
  // A path in other letter case is another file here: this one is missing.
  TempFolder dir;
  WriteBytes(dir / L"b.txt", "x");
  std::wstring list = L"filepath=<D>\\b.txt\rfilepathroot=<D>\rfilepath=<D>\\B.TXT\rfilepathroot=<D>\r";
  ReplaceAll(list, L"<D>", dir.path());
  PackageArchive archive;
  EXPECT_EQ(ApplyListText(list, archive).problem, ListProblem::kUnreadableFile);
}
#endif

TEST(ListFileTest, RootWithTrailingSeparator) {
  TempFolder dir;
  WriteBytes(dir / L"pkg\\setup.exe", "x");
  std::wstring list = L"filepath=<D>\\pkg\\setup.exe\rfilepathroot=<D>\\pkg\\\r";
  ReplaceAll(list, L"<D>", dir.path());
  PackageArchive archive;
  ListOutcome outcome = ApplyListText(list, archive);
  EXPECT_EQ(outcome.problem, ListProblem::kNone);
  // "setup.exe", not "etup.exe".
  EXPECT_EQ(Names(archive), std::vector<std::wstring>{L"setup.exe"});
}

// A target that is an input, by any path to it, or that lies in a listed
// folder (where the next build would pack the package) is refused before
// anything is written, and the input keeps its bytes. (A target in a listed
// folder was once left out of the walk by comparing its text, which missed
// other spellings and --out.) "<D>" stands for the test folder.
TEST(ListFileTest, ATargetThatIsAnInputIsRefused) {
  TempFolder dir;
  WriteBytes(dir / L"pkg\\setup.exe", "the setup");
  WriteBytes(dir / L"pkg\\data\\a.txt", "data");
  WriteBytes(dir / L"files\\one.bin", "one");
  WriteBytes(dir / L"old\\previous.exe", "a package built before");
  const std::wstring list =
      L"filepath=<D>\\files\\one.bin\rfilepathroot=<D>\\files\r"
      L"filepath=<D>\\old\\previous.exe\rfilepathroot=<D>\\old\r"
      L"folderpath=<D>\\pkg\rfolderpathroot=<D>\r";
  std::wstring slashed = dir / L"files\\one.bin";
  for (wchar_t& c : slashed)
    if (c == L'\\') c = L'/';
  const struct {
    const char* what;
    std::wstring target;
    ListProblem problem;
    std::wstring input;
  } kCases[] = {
      {"a listed file", L"<D>\\files\\one.bin", ListProblem::kTargetIsInput, L"<D>\\files\\one.bin"},
      {"a listed file in slashes", slashed, ListProblem::kTargetIsInput, L"<D>\\files\\one.bin"},
      {"a listed file by another path", L"<D>\\files\\..\\files\\one.bin", ListProblem::kTargetIsInput,
       L"<D>\\files\\one.bin"},
#ifdef _WIN32
      {"a listed file in capitals", L"<D>\\FILES\\ONE.BIN", ListProblem::kTargetIsInput, L"<D>\\files\\one.bin"},
#endif
      {"the previous package, listed", L"<D>\\old\\previous.exe", ListProblem::kTargetIsInput,
       L"<D>\\old\\previous.exe"},
      {"a file in a listed folder", L"<D>\\pkg\\setup.exe", ListProblem::kTargetIsInput,
       L"<D>\\pkg\\setup.exe"},
      {"a new file in a listed folder", L"<D>\\pkg\\out.exe", ListProblem::kTargetInFolder, L"<D>\\pkg"},
      {"a new file in a listed subfolder, slashes", L"<D>/pkg/data/out.exe", ListProblem::kTargetInFolder,
       L"<D>\\pkg\\data"},
      {"beside the listed folder", L"<D>\\out.exe", ListProblem::kNone, L""},
      {"in a folder that does not exist", L"<D>\\new\\out.exe", ListProblem::kNone, L""},
  };
  for (const auto& c : kCases) {
    std::wstring text = list, target = c.target, input = c.input;
    for (std::wstring* s : {&text, &target, &input}) ReplaceAll(*s, L"<D>", dir.path());
    PackageArchive archive;
    ASSERT_EQ(ApplyListText(text, archive).problem, ListProblem::kNone) << c.what;
    ListOutcome outcome = CheckListTarget(archive, target);
    EXPECT_EQ(outcome.problem, c.problem) << c.what;
    EXPECT_EQ(outcome.earlierPath, input) << c.what;
    // The assembly refuses such a target too, whoever calls it (a folder
    // that does not exist is the builders' to make).
    if (c.problem == ListProblem::kNone && target.find(L"new") != std::wstring::npos) continue;
    const std::string before = test::Exists(target) ? test::ReadBytes(target) : "";
    const int result = AssemblePackage(archive, "stub", 4, target, nullptr, nullptr, L"");
    EXPECT_EQ(result, c.problem == ListProblem::kNone ? kResultSuccess : kResultWriteFailed) << c.what;
    if (c.problem != ListProblem::kNone) {
      EXPECT_EQ(test::Exists(target) ? test::ReadBytes(target) : "", before) << c.what;
    }
    DeleteFilePath(dir / L"out.exe");
  }
  EXPECT_EQ(test::ReadBytes(dir / L"files\\one.bin"), "one");
  EXPECT_EQ(test::ReadBytes(dir / L"old\\previous.exe"), "a package built before");
  EXPECT_EQ(test::ReadBytes(dir / L"pkg\\setup.exe"), "the setup");
}

#ifndef _WIN32
// Links are followed and every path is an entry: a link to a packed file
// and a hard link each get their own, so the unpacked tree holds them all.
// A link whose target is missing stops the list naming it in the separators
// it was listed with; a link back to a folder above it would never end.
TEST(ListFileTest, LinksAreFollowedAndEachIsAnEntry) {
  TempFolder dir;
  WriteBytes(dir / L"tree\\lib\\real.so", "library");
  WriteBytes(dir / L"tree\\conf\\a.cfg", "config");
  auto native = [](std::wstring path) {
    for (wchar_t& c : path)
      if (c == L'\\') c = L'/';
    return WideToUtf8(path);
  };
  ASSERT_EQ(symlink("real.so", native(dir / L"tree\\lib\\alias.so").c_str()), 0);
  ASSERT_EQ(link(native(dir / L"tree\\lib\\real.so").c_str(), native(dir / L"tree\\hard.so").c_str()), 0);
  ASSERT_EQ(symlink("conf", native(dir / L"tree\\etc").c_str()), 0);
  const std::wstring tree = dir / L"tree";
  std::wstring list = L"folderpath=" + tree + L"\rfolderpathroot=" + dir.path() + L"\r";
  PackageArchive archive;
  ASSERT_EQ(ApplyListText(list, archive).problem, ListProblem::kNone);
  EXPECT_EQ(Names(archive), (std::vector<std::wstring>{L"tree\\conf\\a.cfg", L"tree\\etc\\a.cfg",
                                                        L"tree\\lib\\alias.so", L"tree\\lib\\real.so",
                                                        L"tree\\hard.so"}));

  // Listed in slashes, a dangling link is named in slashes.
  ASSERT_EQ(symlink("gone", native(dir / L"tree\\lib\\dangling.so").c_str()), 0);
  const std::wstring slashed = Utf8ToWide(native(dir / L"tree").c_str(), native(dir / L"tree").size());
  list = L"folderpath=" + slashed + L"\rfolderpathroot=" + slashed + L"\r";
  PackageArchive dangling;
  ListOutcome outcome = ApplyListText(list, dangling);
  EXPECT_EQ(outcome.problem, ListProblem::kUnreadableFile);
  EXPECT_EQ(outcome.path, slashed + L"/lib/dangling.so");
  EXPECT_EQ(WhyCannotRead(outcome.path), L"a symbolic link whose target is missing");
  ASSERT_EQ(unlink(native(dir / L"tree\\lib\\dangling.so").c_str()), 0);

  ASSERT_EQ(symlink("..", native(dir / L"tree\\conf\\up").c_str()), 0);
  PackageArchive loop;
  outcome = ApplyListText(list, loop);
  EXPECT_EQ(outcome.problem, ListProblem::kFolderLoop);
  EXPECT_EQ(outcome.path, slashed + L"/conf/up");
}
#endif

TEST(ListFileTest, CountAndSizeLimits) {
  TempFolder dir;
  for (int i = 0; i < 513; ++i) WriteBytes(dir / (L"many\\f" + std::to_wstring(i)), "");
  std::wstring list = L"folderpath=<D>\\many\rfolderpathroot=<D>\r";
  ReplaceAll(list, L"<D>", dir.path());
  PackageArchive many;
  ListOutcome outcome = ApplyListText(list, many);
  EXPECT_EQ(outcome.problem, ListProblem::kTooManyFiles);
  EXPECT_EQ(many.GetEntryCount(), 512);

  // 2 GiB exactly is one byte too many for a 32-bit signed size (a sparse
  // file: nothing is written).
  WriteBytes(dir / L"big\\huge.bin", "");
  ASSERT_TRUE(test::ResizeFile(dir / L"big\\huge.bin", uint64_t{1} << 31));
  list = L"filepath=<D>\\big\\huge.bin\rfilepathroot=<D>\\big\r";
  ReplaceAll(list, L"<D>", dir.path());
  PackageArchive big;
  outcome = ApplyListText(list, big);
  EXPECT_EQ(outcome.problem, ListProblem::kFileTooLarge);
  EXPECT_EQ(outcome.path, dir / L"big\\huge.bin");
}

}  // namespace
}  // namespace sfx
