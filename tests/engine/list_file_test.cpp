/*
 * Checks how a plain-text list becomes the contents of a package. DeriveBuilderPaths works out
 * where the list lies from the program's path, ReadListFile loads and decodes it, and
 * ApplyListText runs its lines against a PackageArchive and reports through a ListOutcome. Most
 * tests hand ApplyListText a wide string directly, so the line rules are tested apart from the
 * decoding. Lists that name files need them on disk, so those tests fill a TempFolder first and
 * put its path in place of "<D>" before parsing. Table cases each start from a new archive, since
 * entries and the compression method are kept there.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/text.h"
#include "engine/list_file.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::TempFolder;
using test::WriteBytes;

// Only what follows the last dot is replaced, so "my.build.exe" gives "my.build.txt". A bare name
// with neither separator nor dot gives an empty folder and just "txt".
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

// Keeps the archive's own order, so comparing the result with a vector checks the packing order as
// well as the names.
std::vector<std::wstring> Names(const PackageArchive& archive) {
  std::vector<std::wstring> names;
  for (int i = 0; i < archive.GetEntryCount(); ++i) names.push_back(archive.Entry(i).name);
  return names;
}

// Each list is written with "<D>" standing for the test folder.
TEST(ListFileTest, LinesKeysAndQuirks) {
  TempFolder dir;
  // "x&y.txt" lets a list name a file with a plain ampersand; "data\d1.txt" gives the folder walk
  // something to find.
  for (const wchar_t* name : {L"a.exe", L"b.txt", L"c.txt", L"x&y.txt", L"data\\d1.txt"})
    WriteBytes(dir / name, "x");
  // An entry name is the file's path with the root taken off: "<D>\data\d1.txt" under root "<D>"
  // becomes "data\d1.txt". The root comes from the line after each filepath or folderpath line.
  // Without any CR the whole text is one unfinished line, which is why the LF-only list yields
  // neither names nor target.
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
      {"LF-only lines yield nothing", L"filepath=<D>\\a.exe\nfilepathroot=<D>\ntarget=x\n", {}, L""},
      {"a blank line ends the list",
       L"filepath=<D>\\a.exe\r\nfilepathroot=<D>\r\n\r\nfilepath=<D>\\b.txt\r\nfilepathroot=<D>\r\n",
       {L"a.exe"}, L""},
      {"the last line needs its CR", L"target=first\r\ntarget=second", {}, L"first"},
      {"two targets: the last wins", L"target=first\r\ntarget=second\r\n", {}, L"second"},
      {"keys are case-sensitive and must start the line",
       L"FILEPATH=<D>\\a.exe\r\nfilepathroot=<D>\r\n target=x\r\nfilepath=<D>\\c.txt\r\n"
       L"filepathroot=<D>\r\n",
       {L"c.txt"}, L""},
      {"ampersands arrive decoded",
       L"filepath=<D>\\x&y.txt\r\nfilepathroot=<D>\r\n", {L"x&y.txt"}, L""},
  };
  for (const auto& c : kCases) {
    std::wstring text = c.list;
    ReplaceAll(text, L"<D>", dir.path());
    // The expected target can hold the placeholder too, so it needs the same replacement as the
    // list; "first" and "second" pass through unchanged.
    std::wstring expectedTarget = c.target;
    ReplaceAll(expectedTarget, L"<D>", dir.path());
    PackageArchive archive;
    ListOutcome outcome = ApplyListText(text, archive);
    // The quirks are not errors: dropped lines, unknown keys and an early end all still report
    // kNone.
    EXPECT_EQ(outcome.problem, ListProblem::kNone) << c.what;
    EXPECT_EQ(outcome.target, expectedTarget) << c.what;
    EXPECT_EQ(Names(archive), c.names) << c.what;
  }
}

// method= picks the entry compression; a name the builder does not know
// stops the list rather than building a package the user did not ask for.
TEST(ListFileTest, MethodLine) {
  // With no method line the archive stays at kZlib. The value is matched without regard to case,
  // unlike the keys, but is not trimmed, so "lzma" with a trailing space is unknown. A later
  // method line overrides an earlier one, unless a blank line has ended the list first, as in the
  // case that stays at kSolidLzma.
  const struct {
    const wchar_t* list;
    format::EntryMethod method;
    ListProblem problem;
  } kCases[] = {
      {L"target=x\r", format::EntryMethod::kZlib, ListProblem::kNone},
      {L"method=lzma\r", format::EntryMethod::kSolidLzma, ListProblem::kNone},
      {L"method=LZMA\r\n", format::EntryMethod::kSolidLzma, ListProblem::kNone},
      {L"method=lzma\rmethod=zlib\r", format::EntryMethod::kZlib, ListProblem::kNone},
      {L"method=lzma\r\rmethod=zlib\r", format::EntryMethod::kSolidLzma, ListProblem::kNone},
      {L"method=bzip2\r", format::EntryMethod::kZlib, ListProblem::kUnknownMethod},
      {L"method=\r", format::EntryMethod::kZlib, ListProblem::kUnknownMethod},
      {L"method=lzma \r", format::EntryMethod::kZlib, ListProblem::kUnknownMethod},
  };
  for (const auto& c : kCases) {
    PackageArchive archive;
    ListOutcome outcome = ApplyListText(c.list, archive);
    EXPECT_EQ(outcome.problem, c.problem) << c.list;
    // Checked for refused lists as well: an unknown name leaves the method at kZlib.
    EXPECT_EQ(archive.WriteMethod(), c.method) << c.list;
    // For this problem the path field carries the offending list line instead of a file path;
    // "method=" is the 7 characters compared.
    if (c.problem == ListProblem::kUnknownMethod) {
      EXPECT_EQ(outcome.path.compare(0, 7, L"method="), 0) << "the line is named";
    }
  }
}

TEST(ListFileTest, ReadingTheFile) {
  TempFolder dir;
  std::wstring text;
  // A missing list has its own status, so a caller can tell it from an empty one, which is read
  // successfully further down.
  EXPECT_EQ(ReadListFile(dir / L"missing.txt", &text), ListFileStatus::kMissing);

  // UTF-8 decoded, "&amp;" replaced, a zero byte ends the text.
  WriteBytes(dir / L"list.txt",
             std::string("target=C:\\Pak\xC3\xA9 &amp; co\\out.exe\r\n\0ignored", 42));
  // The length 42 covers the 34 bytes of the line with its CR LF, the zero byte and the 7 bytes of
  // "ignored". Without it the std::string would already stop at the zero, and the reader's own cut
  // would go untested.
  ASSERT_EQ(ReadListFile(dir / L"list.txt", &text), ListFileStatus::kRead);
  EXPECT_EQ(text, L"target=C:\\Pak\u00e9 & co\\out.exe\r\n");

  // A byte-order mark is skipped: the first line keeps its key.
  WriteBytes(dir / L"bom1.txt", "\xEF\xBB\xBFtarget=only\r\n");
  ASSERT_EQ(ReadListFile(dir / L"bom1.txt", &text), ListFileStatus::kRead);
  PackageArchive archive;
  // Keys must start their line, so a mark left in the text would hide "target=" and leave the
  // target empty.
  EXPECT_EQ(ApplyListText(text, archive).target, L"only");

  // A list longer than 99999 units is read whole.
  std::string longList;
  while (longList.size() < 200000) longList += "; padding line that no key matches\r\n";
  // The padding line is 36 bytes, so the loop stops at 200016 and the target sits well past 99999.
  // A reader that cut the text there would lose it.
  longList += "target=end\r\n";
  WriteBytes(dir / L"long.txt", longList);
  ASSERT_EQ(ReadListFile(dir / L"long.txt", &text), ListFileStatus::kRead);
  // The archive is reused from the mark check above; that is harmless here because only the
  // returned target is compared.
  EXPECT_EQ(ApplyListText(text, archive).target, L"end");

  WriteBytes(dir / L"empty.txt", "");
  EXPECT_EQ(ReadListFile(dir / L"empty.txt", &text), ListFileStatus::kRead);
  // The string still held the long list, so this also shows that reading an empty file clears the
  // old text.
  EXPECT_EQ(text, L"");
}

// A list packs every file it names or nothing: each problem names the path
// it is about. "<D>" stands for the test folder.
TEST(ListFileTest, ProblemsStopTheList) {
  TempFolder dir;
  WriteBytes(dir / L"pkg\\setup.exe", "x");
  WriteBytes(dir / L"pkg\\data\\a.txt", "x");
  // Neither "CON.txt" nor "trail." is created, yet kRefusedName is expected instead of
  // kUnreadableFile, so the refusal must not depend on finding the file. Root "<D>\pk" is a
  // textual prefix of "<D>\pkg\setup.exe" but ends in the middle of a folder name, so a plain
  // prefix test would wrongly accept it.
  const struct {
    const char* what;
    std::wstring list;
    ListProblem problem;
    // For a folder line this is the folder itself when it cannot be read, but the file met in the
    // walk when the root does not fit.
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
  // The same list reports kBadRoot in the table above, so a filled target does not mean the list
  // succeeded; the problem field has to be checked first.
  EXPECT_EQ(ApplyListText(list, archive).target, dir / L"out.exe");
}

// The same file reached twice is packed once, whatever the paths; two
// different files whose names are equal ignoring case would land on each
// other when unpacked on Windows, so the list is refused and both are named.
// "<D>" stands for the test folder.
TEST(ListFileTest, OneFileTwiceIsPackedOnceTwoFilesUnderOneNameAreRefused) {
  TempFolder dir;
  for (const wchar_t* name : {L"pkg\\setup.exe", L"pkg\\sub\\b.txt", L"one\\x.txt", L"two\\X.TXT",
                              L"three\\x.txt", L"one\\\u00e9.txt", L"two\\\u00c9.txt",
                              L"one\\\u0434.txt", L"two\\\u0414.txt",
                              // Deseret letters: the upcase table does not fold them
                              L"deseret\\\U00010428.txt", L"deseret\\\U00010400.txt"})
    WriteBytes(dir / name, "x");
  // Sameness is judged by the file, not by its entry name. In the folder walk case "sub\b.txt" is
  // already packed as "b.txt" through the deeper root, so the walk skips it, the first name stays,
  // and only "setup.exe" is added.
  const struct {
    const char* what;
    std::wstring list;
    std::vector<std::wstring> names;  // when the list is packed
    // An empty path marks a case that is packed, and the loop below chooses its checks by it, so a
    // refused case must fill in both fields.
    std::wstring earlier{}, path{};   // when it is refused
  } kCases[] = {
      {"the same path twice",
       L"filepath=<D>\\pkg\\setup.exe\rfilepathroot=<D>\\pkg\r"
       L"filepath=<D>\\pkg\\setup.exe\rfilepathroot=<D>\\pkg\r",
       {L"setup.exe"}},
      {"another path to the same file",
       L"filepath=<D>\\pkg\\sub\\b.txt\rfilepathroot=<D>\\pkg\r"
       L"filepath=<D>\\pkg\\..\\pkg\\sub\\b.txt\rfilepathroot=<D>\\pkg\\..\\pkg\r",
       {L"sub\\b.txt"}},
      {"a folder walk meets a file listed before under another name",
       L"filepath=<D>\\pkg\\sub\\b.txt\rfilepathroot=<D>\\pkg\\sub\r"
       L"folderpath=<D>\\pkg\rfolderpathroot=<D>\\pkg\r",
       {L"b.txt", L"setup.exe"}},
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
    // All three strings may hold the placeholder; empty ones stay empty, which keeps the path test
    // below valid.
    for (std::wstring* s : {&text, &earlier, &path}) ReplaceAll(*s, L"<D>", dir.path());
    PackageArchive archive;
    ListOutcome outcome = ApplyListText(text, archive);
    if (path.empty()) {
      EXPECT_EQ(outcome.problem, ListProblem::kNone) << c.what;
      EXPECT_EQ(Names(archive), c.names) << c.what;
    } else {
      EXPECT_EQ(outcome.problem, ListProblem::kNameClash) << c.what;
      // Earlier means first reached by the list, not first in sort order: the Cyrillic case lists
      // the upper-case file first and expects it here.
      EXPECT_EQ(outcome.earlierPath, earlier) << c.what;
      EXPECT_EQ(outcome.path, path) << c.what;
    }
  }
}

#ifndef _WIN32
// A case-sensitive file system holds both names in one folder: the walk that
// meets the second refuses the list, naming both files.
TEST(ListFileTest, OneFolderHoldingBothCasesIsRefused) {
  // Class template deduction turns the literals into pointers, so both pairs have one type and can
  // share the braced list.
  for (const auto& pair : {std::pair{L"\u00e9.txt", L"\u00c9.txt"}, std::pair{L"\u0434.txt", L"\u0414.txt"}}) {
    // A new folder for each pair keeps the walk to exactly two files, so the clash can only be
    // between them.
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
    // For the first pair both names upcase to U+00C9, so the tie falls to the raw units: 00C9
    // sorts before 00E9, and the lower-case file is the one met second.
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

TEST(ListFileTest, RootWithTrailingSeparatorAndTargetInsideAFolder) {
  TempFolder dir;
  WriteBytes(dir / L"pkg\\setup.exe", "x");
  WriteBytes(dir / L"pkg\\out.exe", "an earlier package");
  // The target line comes after the folder line, so leaving the target out of the walk cannot rely
  // on lines being handled strictly in turn. It is also spelled "PKG" while the folder is "pkg",
  // so the match must ignore case, on every platform. The walk meets "setup.exe" a second time as
  // well, and it must still appear once.
  std::wstring list =
      L"filepath=<D>\\pkg\\setup.exe\rfilepathroot=<D>\\pkg\\\r"
      L"folderpath=<D>\\pkg\rfolderpathroot=<D>\\pkg\rtarget=<D>\\PKG\\out.exe\r";
  ReplaceAll(list, L"<D>", dir.path());
  PackageArchive archive;
  ListOutcome outcome = ApplyListText(list, archive);
  EXPECT_EQ(outcome.problem, ListProblem::kNone);
  // "setup.exe", not "etup.exe"; the target is left out of the folder walk.
  EXPECT_EQ(Names(archive), std::vector<std::wstring>{L"setup.exe"});
}

TEST(ListFileTest, CountAndSizeLimits) {
  TempFolder dir;
  // Makes f0 to f512, one file more than the 512 an archive takes. They are empty because only the
  // count matters.
  for (int i = 0; i < 513; ++i) WriteBytes(dir / (L"many\\f" + std::to_wstring(i)), "");
  std::wstring list = L"folderpath=<D>\\many\rfolderpathroot=<D>\r";
  ReplaceAll(list, L"<D>", dir.path());
  PackageArchive many;
  ListOutcome outcome = ApplyListText(list, many);
  EXPECT_EQ(outcome.problem, ListProblem::kTooManyFiles);
  // The entries that fitted stay in the archive after the failure, so the reported problem, not
  // the entry count, shows that the list was refused.
  EXPECT_EQ(many.GetEntryCount(), 512);

  // 2 GiB exactly is one byte too many for a 32-bit signed size (a sparse
  // file: nothing is written).
  WriteBytes(dir / L"big\\huge.bin", "");
  // The size is 2147483648, one above the signed 32-bit maximum of 2147483647. The shift is done
  // in uint64_t because the value does not fit a 32-bit int.
  ASSERT_TRUE(test::ResizeFile(dir / L"big\\huge.bin", uint64_t{1} << 31));
  list = L"filepath=<D>\\big\\huge.bin\rfilepathroot=<D>\\big\r";
  ReplaceAll(list, L"<D>", dir.path());
  // The archive above is already full, so a new one is needed for the size limit to be what stops
  // this list.
  PackageArchive big;
  outcome = ApplyListText(list, big);
  EXPECT_EQ(outcome.problem, ListProblem::kFileTooLarge);
  EXPECT_EQ(outcome.path, dir / L"big\\huge.bin");
}

}  // namespace
}  // namespace sfx
