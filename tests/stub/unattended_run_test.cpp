// Packages run with switches, as deployment tools run them: the exit code,
// the windows (none with /S), the folder, and what reaches the setup program
// (the recorder, which ends with the code SFX_RECORD_EXIT_CODE names).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/file_layer.h"
#include "common/text.h"
#include "stub/resource.h"
#include "tests/stub/stub_run_support.h"
#include "tests/support/environment_override.h"
#include "tests/support/recorder_record.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::RawEntry;
using test::StubPackage;

// Bounds a whole package run in `Run` as well as each wait for a window, so a hung package fails
// its test instead of stopping the test program.
constexpr DWORD kTimeoutMs = 30000;

RawEntry Entry(const std::wstring& name, std::string data = "data") {
  return RawEntry{test::U16(name), std::move(data), false};
}
// The product name is carried by the entry's own name; its data stays empty.
RawEntry AppName(const std::wstring& name) { return Entry(name + L".AppNameFile", ""); }
RawEntry RecorderSetup() { return Entry(L"setup.exe", test::RecorderImage()); }

// A product name of this run's own, so that default folders never meet.
std::wstring Unique(const wchar_t* stem) {
  // The process id separates test programs running side by side, the counter the calls within one.
  // All stems share the counter: process 1234 gives Quiet1234_1, Quiet1234_2, Quiet1234_3, and
  // then Fail1234_4 if the next test runs in the same process.
  static int count = 0;
  return stem + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++count);
}

// Visible top-level windows of any class.
std::vector<HWND> VisibleWindowsOf(DWORD processId) {
  struct Search {
    DWORD processId;
    std::vector<HWND> found;
  } search{processId, {}};
  // EnumWindows calls back before it returns, so the callback may write to `search` on this stack
  // frame. Returning TRUE keeps it going, so windows after the first match are collected too.
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->processId && IsWindowVisible(window)) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// `ended` stays false both when the package could not be started and when it ran past the timeout.
// The exit code means something only once `ended` is true, which is why the tests assert that
// first.
struct Ended {
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  bool windowSeen = false;
};

// A missing file reads as empty text, so a log that was never written fails the comparison with
// the expected text.
std::string ReadText(const std::wstring& path) {
  return test::Exists(path) ? test::ReadBytes(path) : std::string();
}

class UnattendedRunTest : public ::testing::Test {
 protected:
  // `record_` takes its path from `folder_`, so `folder_` has to be declared before it. The
  // variable is set before any package starts, and the setup program inherits it by way of the
  // package.
  UnattendedRunTest() : record_(L"SFX_RECORD_FILE", (folder_ / L"record.txt").c_str()) {}

  std::wstring Package(const std::wstring& file, const StubPackage& package) {
    const std::wstring path = folder_ / file;
    test::WriteStubPackage(path, package);
    return path;
  }
  // Runs `package` with `arguments`, looking for its windows all along.
  Ended Run(const std::wstring& package, const std::wstring& arguments) {
    Ended result;
    test::StubProcess process;
    if (!process.Start(package, arguments)) return result;
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 0x200, that is 512 ms.
    for (DWORD start = GetTickCount(); GetTickCount() - start < kTimeoutMs;) {
      // One look comes before each wait, and `|=` keeps a sighting after the window has gone. Only
      // windows of the package's own process count, not those of the setup program it starts.
      result.windowSeen |= !VisibleWindowsOf(process.id()).empty();
      // The short wait also paces the loop: up to 10 ms between looks, less when the process ends.
      if (process.WaitForExit(10, &result.exitCode)) {
        result.ended = true;
        break;
      }
    }
    return result;
  }
  test::Record Record() const { return test::ReadRecord(folder_ / L"record.txt"); }
  // The expected default folder keeps the full name, version included: Quiet1234_11.10 for the
  // first product. A subfolder made in an existing /D folder drops the version, as `ChosenFolders`
  // expects.
  std::wstring DefaultFolder(const std::wstring& appName) const {
    return test::LongTempFolder() + L"\\" + appName;
  }

  test::TempFolder folder_;
  test::EnvironmentOverride record_;
};

TEST_F(UnattendedRunTest, ShowsNothingAndEndsWithTheSetupProgramsCode) {
  const std::wstring log = folder_ / L"run.log";
  const struct {
    const wchar_t* label;
    bool readMeAndSplash;  // would show the splash and the unpack dialog
    const wchar_t* setupCode;
    std::wstring arguments;    // the package's, after its path
    // The text is expected unchanged after one space: doubled quotes, %TEMP% and both spaces in
    // `/norestart  x` stay as typed. Without arguments that one space still follows the quoted
    // path. The last case also shows that a dash and lower case work for switches.
    std::wstring setupLine;    // what follows the setup program's quoted path
  } kCases[] = {
      {L"plain", false, L"0", L"/S", L" "},
      {L"reboot required, read-me and splash", true, L"3010",
       L"/S /LOG=\"" + log + L"\" -- /quiet \"C:\\Program Files\\Acme\" \"say \"\"hi\"\"\" %TEMP%",
       L" /quiet \"C:\\Program Files\\Acme\" \"say \"\"hi\"\"\" %TEMP%"},
      {L"reboot started", false, L"1641", L"-s /args=/norestart  x", L" /norestart  x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.label);
    const std::wstring appName = Unique(L"Quiet") + L"1.10";
    StubPackage package{{RecorderSetup(), Entry(L"data\\payload.bin", "payload"), AppName(appName)}};
    if (c.readMeAndSplash) {
      package.entries.insert(package.entries.begin(), Entry(L"ShowReadMe.txt", "read me"));
      package.splash = true;
    }
    // Both overrides last until the end of this pass, so they have to be in place before `Run`;
    // the recorder gets them through the package's environment.
    test::EnvironmentOverride code(L"SFX_RECORD_EXIT_CODE", c.setupCode);
    test::EnvironmentOverride wait(L"SFX_RECORD_WAIT_MS", L"300");  // time to look for windows
    // A record left by the case before would make a setup program that never started look as if it
    // had run.
    DeleteFileW((folder_ / L"record.txt").c_str());

    const Ended run = Run(Package(L"quiet.exe", package), c.arguments);

    ASSERT_TRUE(run.ended);
    // The code is kept as text because the environment variable needs it so; here "3010" becomes
    // the number 3010.
    EXPECT_EQ(run.exitCode, wcstoul(c.setupCode, nullptr, 10));
    EXPECT_FALSE(run.windowSeen);
    const test::Record record = Record();
    const std::wstring folder = DefaultFolder(appName);
    // `at` throws on a missing key, so the count is asked first and a setup program that never ran
    // shows up as readable text in the failure.
    EXPECT_EQ(record.count(L"currentdir") ? record.at(L"currentdir") : L"<not started>", folder);
    EXPECT_EQ(record.count(L"commandline") ? record.at(L"commandline") : L"",
              L"\"" + folder + L"\\setup.exe\"" + c.setupLine);
    EXPECT_FALSE(test::Exists(folder)) << "removed after the setup program";
  }
  // One line per step, the outcome last.
  const std::string text = ReadText(log);
  // Only the second case writes a log, hence 3010. Each text is searched for on its own, so their
  // order is not checked, and "unpack folder: " stops before the path, which differs from run to
  // run.
  for (const char* line : {"check: passed\r\n", "unpack folder: ", "extraction: every file written\r\n",
                           "setup program: ended with exit code 3010\r\n",
                           "clean-up: unpacked files removed\r\n", "exit code: 3010\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " not in:\n" << text;
  EXPECT_EQ(text.find("say"), std::string::npos) << "the arguments are not logged";
}

TEST_F(UnattendedRunTest, FailuresEndWithTheStubsCodesAndLeaveNothing) {
  const struct {
    const wchar_t* label;
    std::vector<RawEntry> entries;
    size_t cutBytes;
    std::wstring arguments;
    // By this table, 1639 answers a command line that cannot be used, a log file that already
    // exists included, and 1632 a folder that is refused. The other codes tell apart a damaged
    // package, a setup program that cannot run, lack of room and a setup line that is too long.
    DWORD code;
  } kCases[] = {
      {L"damaged", {RecorderSetup(), Entry(L"data.txt")}, 30, L"/S", 1620},
      {L"setup program not a program", {Entry(L"setup.exe", "no program"), Entry(L"data.txt")}, 0,
       L"/S", 1619},
      {L"regular entries of 0 bytes: no room", {Entry(L"setup.exe", "")}, 0, L"/S", 112},
      {L"unknown switch", {RecorderSetup()}, 0, L"/S /Q", 1639},
      {L"switch without its value", {RecorderSetup()}, 0, L"/D= /S", 1639},
      {L"setup line too long", {RecorderSetup()}, 0, L"/S -- " + std::wstring(250, L'a'), 206},
      {L"relative /D", {RecorderSetup()}, 0, L"/S /D=relative\\folder", 1632},
      {L"/D not a folder name", {RecorderSetup()}, 0, L"/S \"/D=C:\\bad|name\"", 1632},
      {L"/X on a drive alone", {RecorderSetup()}, 0, L"/S /X=C:", 1632},
      {L"log that exists", {RecorderSetup()}, 0, L"/S /LOG=\"" + (folder_ / L"taken.log") + L"\"", 1639},
  };
  // Has to be there before the runs, since the last case names it as its log; the check after the
  // loop shows that its contents were kept.
  test::WriteBytes(folder_ / L"taken.log", "someone else's");
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.label);
    const std::wstring appName = Unique(L"Fail") + L"1.10";
    // The table is const and the product name is new for each case, so the name entry is added to
    // a copy.
    std::vector<RawEntry> entries = c.entries;
    entries.push_back(AppName(appName));
    // The check below takes a missing record as proof that nothing started, so no older one may be
    // lying there.
    DeleteFileW((folder_ / L"record.txt").c_str());

    const Ended run = Run(Package(L"fail.exe", {entries, false, false, c.cutBytes}), c.arguments);

    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, c.code);
    EXPECT_FALSE(run.windowSeen);
    EXPECT_FALSE(test::Exists(folder_ / L"record.txt")) << "nothing started";
    EXPECT_FALSE(test::Exists(DefaultFolder(appName)));
  }
  EXPECT_EQ(ReadText(folder_ / L"taken.log"), "someone else's");
  // Catches a relative /D that was resolved against the folder the packages lie in.
  EXPECT_FALSE(test::Exists(folder_ / L"relative"));
}

// /D as if typed into the unpack dialog, /X the same but unpacking only: a
// new folder is used as named, an existing one gets the package's own
// subfolder.
TEST_F(UnattendedRunTest, ChosenFolders) {
  const std::wstring existing = folder_ / L"existing";
  // Two cases depend on this folder being there before the run; it is what sends their files to a
  // subfolder.
  ASSERT_TRUE(MakeFolder(existing));
  const struct {
    const wchar_t* label;
    std::wstring arguments;
    // In the existing folder, the product Chosen1.10 gets the subfolder `Chosen`, without its
    // version; a new folder is taken exactly as named.
    std::wstring unpacked;  // where the files go
    bool started;
  } kCases[] = {
      {L"/D new", L"/S \"/D=" + (folder_ / L"new") + L"\"", folder_ / L"new", true},
      {L"/D existing", L"/S /D=\"" + existing + L"\"", existing + L"\\Chosen", true},
      {L"/X new", L"/S /X=\"" + (folder_ / L"only") + L"\"", folder_ / L"only", false},
      {L"/X existing", L"/S -X=\"" + existing + L"\"", existing + L"\\Chosen", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.label);
    // The /X cases expect an empty record and come after two /D cases that each wrote one.
    DeleteFileW((folder_ / L"record.txt").c_str());

    const Ended run = Run(
        Package(L"chosen.exe", {{RecorderSetup(), Entry(L"data\\payload.bin", "payload"), AppName(L"Chosen1.10")}}),
        c.arguments);

    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(run.windowSeen);
    const test::Record record = Record();
    if (c.started) {
      EXPECT_EQ(record.count(L"currentdir") ? record.at(L"currentdir") : L"<not started>", c.unpacked);
      // The last case unpacks to the same `existing\Chosen` as the second, so the second must have
      // left that name free.
      EXPECT_FALSE(test::Exists(c.unpacked)) << "removed after the setup program";
    } else {
      EXPECT_TRUE(record.empty()) << "nothing started";
      EXPECT_EQ(ReadText(c.unpacked + L"\\data\\payload.bin"), "payload");
      EXPECT_TRUE(test::Exists(c.unpacked + L"\\setup.exe"));
    }
    EXPECT_TRUE(test::Exists(existing)) << "a folder that was there stays";
  }
}

// On a small drive, which small_drive_test.sh mounts and names in
// SFX_SMALL_DRIVE (skipped without it): a package larger than the drive ends
// with 112 before writing anything; one that fits in bytes but not in the
// drive's file slots fails while unpacking, with 1603, and leaves nothing.
TEST_F(UnattendedRunTest, OnASmallDrive) {
  wchar_t drive[8] = {};
  // A result of 0 means that the variable is unset or empty.
  if (GetEnvironmentVariableW(L"SFX_SMALL_DRIVE", drive, 8) == 0)
    GTEST_SKIP() << "run by small_drive_test.sh";
  const std::wstring temp = std::wstring(drive) + L"\\tmp";
  // The packages inherit TMP, so their default folder lies on the small drive. `folder_` was made
  // before this override, so the package and the record stay in the usual temp folder.
  test::EnvironmentOverride tmp(L"TMP", temp.c_str());
  std::vector<RawEntry> many = {RecorderSetup(), AppName(L"Many1.10")};
  // With the setup program and the name entry this makes 62 entries, and the 60 files add only 60
  // bytes, so the number of files is the limit they meet. The other case brings `6 << 20`, or
  // 6,291,456 bytes, in a single file.
  for (int i = 0; i < 60; ++i) many.push_back(Entry(L"files\\" + std::to_wstring(i) + L".txt", "x"));
  const struct {
    const wchar_t* label;
    std::vector<RawEntry> entries;
    DWORD code;
  } kCases[] = {
      {L"larger than the drive", {RecorderSetup(), Entry(L"big.bin", std::string(6 << 20, 'x')), AppName(L"Big1.10")}, 112},
      {L"more files than the drive holds", many, 1603},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.label);
    const Ended run = Run(Package(L"small.exe", {c.entries}), L"/S");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, c.code);
    EXPECT_FALSE(run.windowSeen);
    EXPECT_FALSE(test::Exists(folder_ / L"record.txt")) << "nothing started";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((temp + L"\\*").c_str(), &found);
    // An empty subfolder still lists "." and "..", so a failed search means that the temp folder
    // itself cannot be read, not that it is empty.
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
      const std::wstring name = found.cFileName;
      EXPECT_TRUE(name == L"." || name == L"..") << name << " left on the drive";
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
}

// Without /S: a switch the package does not know is named in a message that
// lists the switches; /D fills the unpack dialog's folder; a cancelled
// dialog ends with 1602.
TEST_F(UnattendedRunTest, UnknownSwitchAndCancelWithWindows) {
  {
    test::StubProcess process;
    ASSERT_TRUE(process.Start(Package(L"switch.exe", {{RecorderSetup(), AppName(L"Switch1.10")}}), L"/Q"));
    const DWORD id = process.id();
    HWND box = test::WaitForWindow([id]() { return test::FindMessageBox(id); }, kTimeoutMs);
    ASSERT_NE(box, nullptr);
    const std::wstring text = test::MessageBoxText(box);
    EXPECT_EQ(text, L"This package does not understand the command-line switch \"/Q\". Its switches:\n"
                    L"/S\n/LOG=<file>\n/D=<folder>\n/X=<folder>\n-- <arguments>  |  /ARGS=<arguments>");
    // The title shows the product as `Switch`, without the version in Switch1.10.
    EXPECT_EQ(test::WindowText(box), L"Unpacking Switch Installer");
    // The text and title have to be read before this, because OK closes the box and lets the
    // package end, with the same 1639 as under /S.
    test::PressButton(box, IDOK);
    DWORD code = 0;
    EXPECT_TRUE(process.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1639u);
  }
  {
    // /D fills the dialog's folder field.
    const std::wstring chosen = folder_ / L"typed";
    test::StubProcess process;
    ASSERT_TRUE(process.Start(
        Package(L"cancel.exe", {{Entry(L"ShowReadMe.txt"), RecorderSetup(), AppName(L"Cancel1.10")}}),
        L"\"/D=" + chosen + L"\""));
    const DWORD id = process.id();
    HWND dialog = test::WaitForWindow([id]() { return test::FindUnpackDialog(id); }, kTimeoutMs);
    ASSERT_NE(dialog, nullptr);
    // Without /S the folder is only proposed: it is read from the field before the dialog is
    // cancelled.
    EXPECT_EQ(test::WindowText(GetDlgItem(dialog, IDC_FOLDER)), chosen);
    test::PressButton(dialog, IDCANCEL);
    DWORD code = 0;
    EXPECT_TRUE(process.WaitForExit(kTimeoutMs, &code));
    EXPECT_EQ(code, 1602u);
  }
}

}  // namespace
}  // namespace sfx
