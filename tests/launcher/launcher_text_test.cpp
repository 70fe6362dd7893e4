// The launcher's text rules, as functions without a window: command-line
// arguments, the runtime file list, the Java argument text and the names the
// launcher derives.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "launcher/command_arguments.h"
#include "launcher/java_command.h"
#include "launcher/launcher_messages.h"
#include "launcher/runtime_list.h"
#include "common/process_environment.h"
#include "launcher/wizard_files.h"

namespace sfx {
namespace {

// The program name in argv[0] is skipped, so a lone program gives empty text. Each later argument
// gets its own blank and quotes, even an empty one, which becomes a blank and two quotes. Inner
// quotes and trailing backslashes pass through as they stand.
TEST(LauncherArguments, EachExtraArgumentIsQuotedWithALeadingBlankAndNothingEscaped) {
  static const struct {
    std::vector<const wchar_t*> argv;
    const wchar_t* expected;
  } kCases[] = {
      {{L"C:\\P\\wizstart.exe"}, L""},
      {{L"C:\\P\\wizstart.exe", L"x", L"y z"}, L" \"x\" \"y z\""},
      {{L"C:\\P\\wizstart.exe", L"C:\\dir\\"}, L" \"C:\\dir\\\""},
      {{L"C:\\P\\wizstart.exe", L"say \"hi\"", L""}, L" \"say \"hi\"\" \"\""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(QuoteExtraArguments(c.argv.data(), static_cast<int>(c.argv.size())), c.expected)
        << c.expected;
  }
}

// The module path is used only when the argument has no backslash; if it has none either, the
// argument itself is returned. The working folder differs from the launcher folder only for a bare
// drive: "C:" becomes "C:\", because "C:" alone means the current folder of that drive.
TEST(LauncherArguments, LauncherFolderIsTheFirstArgumentCutAtItsLastBackslash) {
  static const struct {
    const wchar_t* argument0;
    const wchar_t* modulePath;
    const wchar_t* folder;
    const wchar_t* workingFolder;
  } kCases[] = {
      {L"C:\\Temp\\Pkg\\wizstart.exe", L"D:\\other\\wizstart.exe", L"C:\\Temp\\Pkg", L"C:\\Temp\\Pkg"},
      {L"C:\\wizstart.exe", L"D:\\other\\wizstart.exe", L"C:", L"C:\\"},
      {L"C:\\Program Files\\Pkg\\", L"", L"C:\\Program Files\\Pkg", L"C:\\Program Files\\Pkg"},
      // Without a backslash the argument says nothing about the folder.
      {L"wizstart.exe", L"D:\\other\\wizstart.exe", L"D:\\other", L"D:\\other"},
      {L"wizstart", L"", L"wizstart", L"wizstart"},
  };
  for (const auto& c : kCases) {
    const std::wstring folder = LauncherFolderFrom(c.argument0, c.modulePath);
    EXPECT_EQ(folder, c.folder) << c.argument0;
    EXPECT_EQ(WorkingFolderFor(folder), c.workingFolder) << c.argument0;
  }
}

// The cases with a zero byte give their length explicitly, since a string built from a plain
// literal would end at that byte. In "a\r\nb\0c\r\n" the text stops after "b", which still counts
// as a line although its CR LF lies beyond the zero. Empty lines are kept, so later lines keep
// their positions.
TEST(RuntimeList, LinesEndAtCrLfAndTheTextAtItsFirstZeroByte) {
  static const struct {
    std::string bytes;
    std::vector<std::wstring> lines;
  } kCases[] = {
      {"bin\\javaw.exe\r\nlib\\rt.jar\r\n", {L"bin\\javaw.exe", L"lib\\rt.jar"}},
      {"", {}},
      {std::string("\0bin\\javaw.exe\r\n", 16), {}},
      {std::string("a\r\nb\0c\r\n", 8), {L"a", L"b"}},
      {"\r\n\r\nx\r\n", {L"", L"", L"x"}},
      {"a\r\nlast", {L"a", L"last"}},      // a last line without CR LF still counts
      {"a\rb\nc\r\n", {L"a\rb\nc"}},       // only the pair ends a line
      {"lib\\caf\xE9.txt\r\n", {L"lib\\caf\u00E9.txt"}},  // code page 1252
      {"\x80\x9F\r\n", {L"\u20AC\u0178"}},
  };
  for (const auto& c : kCases) {
    // The old entry must be gone afterwards: the list is replaced, not appended to.
    std::vector<std::wstring> lines{L"stale"};
    EXPECT_TRUE(ReadRuntimeList(c.bytes.data(), c.bytes.size(), &lines)) << c.bytes;
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

TEST(RuntimeList, TextLongerThanTheBufferIsRefusedNotCut) {
  std::vector<std::wstring> lines;
  // With its CR LF this text is exactly kRuntimeListBytes long, the largest accepted size; one
  // more byte is refused.
  std::string longest(kRuntimeListBytes - 2, 'a');
  longest += "\r\n";
  ASSERT_TRUE(ReadRuntimeList(longest.data(), longest.size(), &lines));
  EXPECT_EQ(lines.size(), 1u);

  const std::string tooLong = longest + "b";
  EXPECT_FALSE(ReadRuntimeList(tooLong.data(), tooLong.size(), &lines));

  // What follows the first zero byte is not part of the text.
  std::string padded = longest + '\0' + std::string(100, 'c');
  // The data is 101 bytes over the limit, yet it is accepted because the limit applies to the text
  // before the zero byte.
  EXPECT_TRUE(ReadRuntimeList(padded.data(), padded.size(), &lines));
}

// Names are judged by their parts between backslashes. A part made only of dots is refused, while
// dots inside a name are fine. An empty part is refused, whether leading, doubled or trailing, but
// a wholly empty line passes. Any colon is refused, which covers drives and streams alike. Device
// names are refused in any case and with any extension, but only as the whole name before the dot,
// so "console.txt" passes.
TEST(RuntimeList, NamesThatCouldLeaveTheRuntimeFolderAreRefused) {
  static const struct {
    const wchar_t* line;
    bool accepted;
  } kCases[] = {
      {L"bin\\javaw.exe", true},
      {L"lib\\caf\u00E9.txt", true},
      {L"", true},  // the runtime folder itself
      {L"lib\\.hidden", true},
      {L"a..b\\c", true},
      {L"..\\escape.txt", false},
      {L"bin\\..\\..\\escape.txt", false},
      {L"bin\\.\\javaw.exe", false},
      {L"bin\\...\\x", false},
      {L"\\Windows\\evil.dll", false},
      {L"\\\\server\\share\\x", false},
      {L"C:\\evil.dll", false},
      {L"C:evil.dll", false},
      {L"bin\\javaw.exe:stream", false},
      {L"bin/../x", false},
      {L"bin\\\\javaw.exe", false},
      {L"bin\\", false},
      {L"bin\\CON", false},
      {L"nul.txt", false},
      {L"lpt1", false},
      {L"COM9.log", false},
      {L"console.txt", true},
      {L"bin\\java?.exe", false},
      {L"bin\\a\x01.txt", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsRuntimeFileName(c.line), c.accepted) << c.line;
}

// An empty splash path drops the whole -splash option. The extra text is appended directly after
// the archive's closing quote, so it must bring its own leading blank, as the text from
// QuoteExtraArguments does.
TEST(JavaCommand, ArgumentTextNamesSplashArchiveAndExtraArguments) {
  static const struct {
    const wchar_t* splash;
    const wchar_t* extra;
    const wchar_t* expected;
  } kCases[] = {
      {L"C:\\P\\archive.gif", L"", L"-splash:\"C:\\P\\archive.gif\" -jar \"C:\\P\\archive.jar\""},
      {L"", L"", L"-jar \"C:\\P\\archive.jar\""},
      {L"", L" \"x\" \"y z\"", L"-jar \"C:\\P\\archive.jar\" \"x\" \"y z\""},
      {L"C:\\P\\archive.gif", L" \"C:\\dir\\\"",
       L"-splash:\"C:\\P\\archive.gif\" -jar \"C:\\P\\archive.jar\" \"C:\\dir\\\""},
  };
  for (const auto& c : kCases) {
    CommandLineBuffer out;
    ASSERT_TRUE(BuildJavaArguments(c.splash, L"C:\\P\\archive.jar", c.extra, out)) << c.expected;
    EXPECT_STREQ(out, c.expected);
  }
  EXPECT_EQ(JavaProgramPath(L"C:\\Program Files\\Java\\jre1.6.0_07"),
            L"C:\\Program Files\\Java\\jre1.6.0_07\\bin\\javaw.exe");
}

TEST(JavaCommand, ArgumentTextBeyondTheBufferIsRefusedNotCut) {
  const std::wstring archive = L"C:\\P\\archive.jar";
  // The part of the text that does not vary: 7 characters for -jar, the blank and the quotes, plus
  // 16 for the archive path, 23 in all.
  const size_t fixed = std::wstring(L"-jar \"\"").size() + archive.size();
  CommandLineBuffer out = L"untouched";

  // Fills the buffer to its last usable unit; the one left over holds the terminating zero.
  const std::wstring fits(kCommandLineUnits - 1 - fixed, L'a');
  ASSERT_TRUE(BuildJavaArguments(L"", archive, fits, out));
  EXPECT_EQ(std::wstring(out).size(), kCommandLineUnits - 1);

  // The successful call above overwrote the buffer, so the marker is set again to show that a
  // refused call writes nothing.
  wcscpy(out, L"untouched");
  EXPECT_FALSE(BuildJavaArguments(L"", archive, fits + L"a", out));
  EXPECT_STREQ(out, L"untouched");
}

TEST(LauncherNames, CaptionTickTextAndSystemTempFolder) {
  EXPECT_EQ(CaptionFromModulePath(L"C:\\Temp\\Pkg\\wizstart.exe"), L"wizstart");
  // Only the last dot of the file name is cut; dots in folder names do not count, as the next case
  // shows.
  EXPECT_EQ(CaptionFromModulePath(L"C:\\a.b\\my.setup.exe"), L"my.setup");
  EXPECT_EQ(CaptionFromModulePath(L"C:\\a.b\\setup"), L"setup");

  EXPECT_EQ(TickText(0), L"0");
  EXPECT_EQ(TickText(2147483647u), L"2147483647");
  // The tick count is printed as a signed 32-bit number, so from 2147483648 on it turns negative:
  // 4294967295 - 4294967296 = -1.
  EXPECT_EQ(TickText(2147483648u), L"-2147483648");
  EXPECT_EQ(TickText(4294967295u), L"-1");

  EXPECT_EQ(SystemTempFolderFor(L"C:\\WINDOWS", L"D:\\Win"), L"C:\\WINDOWS\\Temp");
  // A null or empty first folder falls back to the second.
  EXPECT_EQ(SystemTempFolderFor(nullptr, L"D:\\Win"), L"D:\\Win\\Temp");
  EXPECT_EQ(SystemTempFolderFor(L"", L"D:\\Win"), L"D:\\Win\\Temp");
  const std::wstring longest(259 - 5, L'r');  // with "\Temp": 259 characters
  EXPECT_EQ(SystemTempFolderFor(longest.c_str(), L"D:\\Win"), longest + L"\\Temp");
  // 255 + 5 = 260 characters is one too many, so the second folder is taken; when that is too long
  // as well, the result is empty.
  EXPECT_EQ(SystemTempFolderFor((longest + L"r").c_str(), L"D:\\Win"), L"D:\\Win\\Temp");
  EXPECT_EQ(SystemTempFolderFor((longest + L"r").c_str(), longest + L"r"), L"");
}

}  // namespace
}  // namespace sfx
