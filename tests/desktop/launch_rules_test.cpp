// The rules of a process start that need no process: the joined command
// line, the version gate and the child's environment block.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "desktop/child_environment.h"
#include "desktop/command_line.h"
#include "desktop/launch_error.h"
#include "desktop/windows_version.h"
#include "tests/desktop/desktop_test_support.h"

namespace sfx {
namespace {

TEST(JoinCommandLine, QuotesTheProgramAndAddsOneBlank) {
  // The blank is added even when the arguments are empty or begin with a blank of their own, so
  // the third case ends up with two.
  static const struct {
    const wchar_t* program;
    const wchar_t* arguments;
    const wchar_t* joined;
  } kCases[] = {
      {L"C:\\t\\setup.exe", L"", L"\"C:\\t\\setup.exe\" "},
      {L"C:\\Program Files\\x.exe", L"a \"b c\"", L"\"C:\\Program Files\\x.exe\" a \"b c\""},
      {L"notepad.exe", L" \"C:\\r.txt\"", L"\"notepad.exe\"  \"C:\\r.txt\""},
  };
  for (const auto& c : kCases) {
    CommandLineBuffer out;
    ASSERT_TRUE(JoinCommandLine(c.program, c.arguments, out)) << c.program;
    EXPECT_STREQ(c.joined, out);
  }
}

TEST(JoinCommandLine, JoinsInPlaceIntoTheArgumentBuffer) {
  // Input and output are the same buffer. The quoted program and its blank take 11 characters, so
  // a join that wrote them before moving the arguments would overwrite "-x y".
  CommandLineBuffer arguments = L"-x y";
  ASSERT_TRUE(JoinCommandLine(L"C:\\p.exe", arguments, arguments));
  EXPECT_STREQ(L"\"C:\\p.exe\" -x y", arguments);
}

TEST(JoinCommandLine, RefusesWhatDoesNotFitAndLeavesTheBufferAlone) {
  // Program and arguments share 259 characters with two quotes and a blank.
  const std::wstring program(100, L'p');
  static const struct {
    size_t argumentLength;
    bool fits;
  } kCases[] = {{156, true}, {157, false}, {258, false}};
  for (const auto& c : kCases) {
    // Zeroed first, so the text is terminated wherever the fill below stops.
    CommandLineBuffer arguments = {};
    std::wmemset(arguments, L'a', c.argumentLength);
    CommandLineBuffer before;
    std::wmemcpy(before, arguments, kCommandLineUnits);
    EXPECT_EQ(c.fits, JoinCommandLine(program.c_str(), arguments, arguments)) << c.argumentLength;
    if (c.fits) {
      EXPECT_EQ(kCommandLineUnits - 1, std::wcslen(arguments));
    } else {
      // Compares every unit, not just the text up to the terminator, so a partial write anywhere
      // in the buffer would show.
      EXPECT_EQ(0, std::wmemcmp(before, arguments, kCommandLineUnits)) << c.argumentLength;
    }
  }
}

TEST(JoinCommandLine, RefusesArgumentsWithoutTerminatorInTheBuffer) {
  CommandLineBuffer arguments;
  // Fills the last unit too, so a plain wcslen on this buffer would run past its end.
  std::wmemset(arguments, L'a', kCommandLineUnits);
  CommandLineBuffer out = L"untouched";
  EXPECT_FALSE(JoinCommandLine(L"p.exe", arguments, out));
  EXPECT_STREQ(L"untouched", out);
}

TEST(TakesSecurePath, FromXpOnward) {
  static const struct {
    WindowsVersion version;
    bool secure;
  } kCases[] = {
      {{VER_PLATFORM_WIN32_NT, 4, 0}, false},  {{VER_PLATFORM_WIN32_NT, 5, 0}, false},
      {{VER_PLATFORM_WIN32_NT, 5, 1}, true},   {{VER_PLATFORM_WIN32_NT, 5, 2}, true},
      {{VER_PLATFORM_WIN32_NT, 6, 0}, true},   {{VER_PLATFORM_WIN32_NT, 6, 1}, true},
      {{VER_PLATFORM_WIN32_NT, 10, 0}, true},  {{VER_PLATFORM_WIN32_WINDOWS, 4, 10}, false},
      {{VER_PLATFORM_WIN32_WINDOWS, 4, 90}, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.secure, TakesSecurePath(c.version))
        << c.version.platformId << " " << c.version.major << "." << c.version.minor;
  }
}

// Environment blocks written as one text with '|' for each terminator.
std::wstring Block(std::wstring text) {
  // A std::wstring can hold terminators inside its text, so "A=1||" becomes five units, the last
  // two of them zero.
  for (wchar_t& c : text)
    if (c == L'|') c = L'\0';
  return text;
}

std::wstring Rewrite(const std::wstring& block, const wchar_t* root) {
  TempEntries entries;
  EXPECT_TRUE(MakeTempEntries(root, &entries));
  HeapBlock out;
  StepResult r = BuildChildEnvironment(GetProcessHeap(), block.c_str(), entries, &out);
  EXPECT_TRUE(r.ok);
  // EXPECT_TRUE does not stop the function, so an empty result is turned into a text that fails
  // the caller's comparison instead of being read.
  if (!out) return L"(none)";
  // Read back up to and including the closing pair of terminators.
  const wchar_t* p = out.as<wchar_t>();
  std::wstring text;
  for (size_t i = 0;; ++i) {
    text += p[i] == L'\0' ? L'|' : p[i];
    // The end needs two terminators in a row, and i > 0 keeps the look back inside the block. An
    // empty block therefore reads back as "||".
    if (p[i] == L'\0' && i > 0 && p[i - 1] == L'\0') break;
  }
  return text;
}

TEST(ChildEnvironment, ReplacesTempAndTmpInPlaceAndKeepsEverythingElse) {
  // Names match in any case and are written back in capitals, even when the old value was empty.
  // The "=" must follow the name directly, so TEMPDIR, XTEMP and a bare TEMP stay. A block without
  // either variable gets none added.
  static const struct {
    const wchar_t* block;
    const wchar_t* expected;
  } kCases[] = {
      {L"A=1|TEMP=C:\\u\\t|B=2|TMP=C:\\u\\t||", L"A=1|TEMP=C:\\W\\Temp|B=2|TMP=C:\\W\\Temp||"},
      {L"Temp=x|tmp=y||", L"TEMP=C:\\W\\Temp|TMP=C:\\W\\Temp||"},
      {L"tEmP=|TmP=||", L"TEMP=C:\\W\\Temp|TMP=C:\\W\\Temp||"},
      {L"TEMPDIR=a|TMPX=b|XTEMP=c|TEMP|TMP||", L"TEMPDIR=a|TMPX=b|XTEMP=c|TEMP|TMP||"},
      {L"=C:=C:\\x|PATH=C:\\w||", L"=C:=C:\\x|PATH=C:\\w||"},
      {L"||", L"||"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(std::wstring(c.expected), Rewrite(Block(c.block), L"C:\\W")) << c.block;
  }
}

TEST(ChildEnvironment, ManySpellingsOfTempWithALongRootStillFit) {
  const std::wstring root(89, L'r');
  std::wstring block;
  std::wstring expected;
  // Every spelling is replaced, so the block grows with each one: the eight entries take 44 units
  // before and 796 after, terminators included. Room for just one TEMP and one TMP would be too
  // little.
  for (int i = 0; i < 8; ++i) {
    block += i % 2 ? L"tmp=|" : L"temp=|";
    expected += (i % 2 ? L"TMP=" : L"TEMP=") + root + L"\\Temp|";
  }
  EXPECT_EQ(expected + L"|", Rewrite(Block(block + L"|"), root.c_str()));
}

TEST(ChildEnvironment, BlockThatCannotBeAllocatedFails) {
  // A maximum size other than zero stops the heap from growing beyond 64 KB, while the block below
  // needs about 600,000 bytes.
  HANDLE small = HeapCreate(0, 0x10000, 0x10000);  // fixed size: large requests fail
  ASSERT_NE(nullptr, small);
  TempEntries entries;
  ASSERT_TRUE(MakeTempEntries(L"C:\\W", &entries));
  const std::wstring block = Block(L"A=" + std::wstring(300000, L'x') + L"||");
  HeapBlock out;
  StepResult r = BuildChildEnvironment(small, block.c_str(), entries, &out);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(static_cast<DWORD>(kLaunchAllocationFailed), r.error);
  HeapDestroy(small);
}

TEST(TempEntries, RootOfAtMost89Characters) {
  TempEntries entries;
  // With 89 characters the TEMP entry is 5 + 89 + 5 = 99 long, or 100 with its terminator; a root
  // of 90 is refused.
  EXPECT_TRUE(MakeTempEntries(std::wstring(89, L'r').c_str(), &entries));
  EXPECT_EQ(L"TEMP=" + std::wstring(89, L'r') + L"\\Temp", entries.temp);
  EXPECT_EQ(L"TMP=" + std::wstring(89, L'r') + L"\\Temp", entries.tmp);
  EXPECT_FALSE(MakeTempEntries(std::wstring(90, L'r').c_str(), &entries));
}

TEST(TempEntries, SystemRootUnsetOrTooLongFallsBackToTheWindowsFolder) {
  wchar_t windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const std::wstring fallback = std::wstring(L"TEMP=") + windows + L"\\Temp";
  const std::wstring tooLong = L"C:\\" + std::wstring(87, L'x');  // 90 characters
  static const struct {
    const wchar_t* systemRoot;  // null: unset
    // An empty SystemRoot is expected to count as unset, not to give the entry "TEMP=\Temp".
    bool fallsBack;
  } kCases[] = {{L"D:\\Sys", false}, {nullptr, true}, {L"", true}};
  for (const auto& c : kCases) {
    test::EnvironmentOverride root(L"SystemRoot", c.systemRoot);
    TempEntries entries;
    ASSERT_TRUE(SystemTempEntries(&entries).ok);
    EXPECT_EQ(c.fallsBack ? fallback : L"TEMP=D:\\Sys\\Temp", std::wstring(entries.temp))
        << (c.systemRoot ? c.systemRoot : L"(unset)");
  }
  // This value is set and not empty, but it is one character over what MakeTempEntries accepts, so
  // the fallback must also cover a root that is refused.
  test::EnvironmentOverride root(L"SystemRoot", tooLong.c_str());
  TempEntries entries;
  ASSERT_TRUE(SystemTempEntries(&entries).ok);
  EXPECT_EQ(fallback, std::wstring(entries.temp));
}

}  // namespace
}  // namespace sfx
