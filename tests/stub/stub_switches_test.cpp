// The package's command-line switches, read from the text after the program
// path.
#include "stub/stub_switches.h"

#include <gtest/gtest.h>

namespace sfx {
namespace {

TEST(StubSwitchesTest, ReadsEachSwitch) {
  const struct {
    const wchar_t* line;
    bool silent;
    const wchar_t* log;
    const wchar_t* unpack;
    const wchar_t* extract;
    bool hasArguments;
    const wchar_t* arguments;
  } kCases[] = {
      {L"", false, L"", L"", L"", false, L""},
      {L"  \t ", false, L"", L"", L"", false, L""},
      {L" /S", true, L"", L"", L"", false, L""},
      {L" -s", true, L"", L"", L"", false, L""},
      {L" /s /log=C:\\l.txt", true, L"C:\\l.txt", L"", L"", false, L""},
      {L" /D=C:\\Apps", false, L"", L"C:\\Apps", L"", false, L""},
      {L" \"/D=C:\\Program Files\\Acme\" /S", true, L"", L"C:\\Program Files\\Acme", L"", false, L""},
      {L" /d=\"C:\\Program Files\\Acme\"", false, L"", L"C:\\Program Files\\Acme", L"", false, L""},
      {L" -X=C:\\Out", false, L"", L"", L"C:\\Out", false, L""},
      // Everything after "--" (from its first non-blank) or "/ARGS=" as given.
      {L" /S -- /quiet", true, L"", L"", L"", true, L"/quiet"},
      {L" /S --   /q \"a b\" \"say \"\"hi\"\"\" \\\"x  ", true, L"", L"", L"", true,
       L"/q \"a b\" \"say \"\"hi\"\"\" \\\"x  "},
      {L" -- /S /D=C:\\x", false, L"", L"", L"", true, L"/S /D=C:\\x"},
      {L" --", false, L"", L"", L"", true, L""},
      {L" /S /ARGS=/quiet \"C:\\a b\"", true, L"", L"", L"", true, L"/quiet \"C:\\a b\""},
      {L" /args=-- x", false, L"", L"", L"", true, L"-- x"},
  };
  for (const auto& c : kCases) {
    const StubSwitches s = ParseStubSwitches(c.line);
    EXPECT_TRUE(s.ok()) << c.line << " refused " << s.badSwitch;
    EXPECT_EQ(s.silent, c.silent) << c.line;
    EXPECT_EQ(s.logFile, c.log) << c.line;
    EXPECT_EQ(s.unpackFolder, c.unpack) << c.line;
    EXPECT_EQ(s.extractFolder, c.extract) << c.line;
    EXPECT_EQ(s.hasSetupArguments, c.hasArguments) << c.line;
    EXPECT_EQ(s.setupArguments, c.arguments) << c.line;
  }
}

TEST(StubSwitchesTest, RefusesWhatItDoesNotKnow) {
  const struct {
    const wchar_t* line;
    const wchar_t* bad;  // the word named in the message
    bool silent;         // /S anywhere on the line still counts
  } kCases[] = {
      {L" /Q", L"/Q", false},
      {L" /Q /S", L"/Q", true},
      {L" setup", L"setup", false},
      {L" /", L"/", false},
      {L" /SILENT", L"/SILENT", false},
      {L" /D=", L"/D=", false},
      {L" /D", L"/D", false},
      {L" /LOG=", L"/LOG=", false},
      {L" /S /S", L"/S", true},
      {L" /D=C:\\a /D=C:\\b", L"/D=C:\\b", false},
      {L" /X=C:\\a /D=C:\\b", L"/D=C:\\b", false},
      {L" /X=C:\\a -- /quiet", L"/X=C:\\a", false},
      // A quote before /ARGS= would leave an unbalanced one in the text.
      {L" \"/ARGS=a b\"", L"/ARGS=a b", false},
      {L" ---", L"---", false},
  };
  for (const auto& c : kCases) {
    const StubSwitches s = ParseStubSwitches(c.line);
    EXPECT_EQ(s.badSwitch, c.bad) << c.line;
    EXPECT_EQ(s.silent, c.silent) << c.line;
  }
}

TEST(StubSwitchesTest, TextAfterTheProgramPath) {
  const std::wstring module = L"C:\\My Files\\pkg.exe";
  const struct {
    const wchar_t* line;
    const wchar_t* rest;
  } kCases[] = {
      {L"\"C:\\My Files\\pkg.exe\" /S", L" /S"},
      // Started without quotes: the whole path goes, in any letter case.
      {L"C:\\My Files\\pkg.exe /S", L" /S"},
      {L"c:\\my files\\PKG.EXE", L""},
      // Another program's path, or a longer name: read up to the first blank.
      {L"C:\\My Files\\pkg.exe2 /S", L" Files\\pkg.exe2 /S"},
      {L"pkg.exe -- x", L" -- x"},
  };
  for (const auto& c : kCases) EXPECT_EQ(TextAfterProgramPath(c.line, module), c.rest) << c.line;
}

}  // namespace
}  // namespace sfx
