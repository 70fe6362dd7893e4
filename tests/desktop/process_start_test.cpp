// LaunchOnUserDesktop for real, with the process's own security table and the
// recorder as the child.
#include "desktop/launch.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "common/process_environment.h"
#include "tests/desktop/desktop_test_support.h"

namespace sfx {
namespace {

// Everything but cb and wShowWindow is zero, so lpDesktop begins as null and a name found there
// after a start was put there by the start.
STARTUPINFOW StartupRecord() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.wShowWindow = SW_SHOW;
  return startup;
}

class ProcessStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder with a blank and a non-ASCII letter, and a decoy where the
    // words before the blank would lead if the path were not quoted.
    program_ = test::PlaceRecorder(folder_ / L"my setup \u00e4", L"recorder.exe");
    ASSERT_FALSE(program_.empty());
    ASSERT_FALSE(test::PlaceRecorder(folder_.path(), L"my.exe").empty());
    ASSERT_TRUE(CreateDirectoryW(workFolder_.c_str(), nullptr));
  }

  // Members are initialised in the order they are declared: the folder first, then the paths built
  // from it, then the override that hands record_ to the child. Moving folder_ or record_ below
  // their users would break those.
  test::TempFolder folder_;
  std::wstring program_;
  std::wstring workFolder_ = folder_ / L"work";
  std::wstring record_ = folder_ / L"record.txt";
  test::EnvironmentOverride recordFile_{L"SFX_RECORD_FILE", record_.c_str()};
};

// The exit code, read once the child has ended, on both paths of the start.
TEST_F(ProcessStartTest, AwaitedChildsExitCode) {
  for (bool plain : {false, true}) {
    // The last code is the largest DWORD, so it shows that all 32 bits come through; unsigned long
    // has 32 bits on Windows, and wcstoul gives 0xFFFFFFFF for it.
    for (const wchar_t* code : {L"0", L"3010", L"1641", L"4294967295"}) {
      test::EnvironmentOverride exitCode(L"SFX_RECORD_EXIT_CODE", code);
      LaunchSettings settings;
      // Windows 2000 takes the plain start.
      if (plain) {
        settings.queryVersion = [](WindowsVersion* v) {
          *v = {VER_PLATFORM_WIN32_NT, 5, 0};
          return true;
        };
      }
      CommandLineBuffer arguments = L"";
      STARTUPINFOW startup = StartupRecord();
      // None of the codes is 12345, so a start that leaves the variable untouched fails the
      // comparison.
      DWORD got = 12345;
      ASSERT_TRUE(LaunchOnUserDesktop(settings, program_.c_str(), arguments, startup, true, &got))
          << GetLastError();
      EXPECT_EQ(got, wcstoul(code, nullptr, 10)) << code << (plain ? " plain" : " secure");
    }
  }
}

TEST_F(ProcessStartTest, ChildGetsTheQuotedProgramTheArgumentsAndTheCallersFolder) {
  static const struct {
    const wchar_t* arguments;
    const wchar_t* tail;  // after the quoted program
    // Counts the program itself: with -x and the quoted pair of words as one argument that makes
    // 3.
    int argc;
  } kCases[] = {
      {L"", L" ", 1},
      {L"-x \"two words\"", L" -x \"two words\"", 3},
  };
  CurrentFolderScope cwd(workFolder_);
  test::EnvironmentOverride slow(L"SFX_RECORD_WAIT_MS", L"300");  // a start that did not wait finds no record
  for (const auto& c : kCases) {
    // Without this the second case could read the first child's record and pass on it.
    DeleteFileW(record_.c_str());
    CommandLineBuffer arguments;
    wcscpy(arguments, c.arguments);
    STARTUPINFOW startup = StartupRecord();
    ASSERT_TRUE(LaunchOnUserDesktop(program_.c_str(), arguments, startup, true)) << GetLastError();

    const std::wstring line = L"\"" + program_ + L"\"" + c.tail;
    // The start writes the joined line back into the caller's buffer, so each case needs a freshly
    // filled one.
    EXPECT_EQ(line, arguments);
    EXPECT_STREQ(L"winsta0\\default", startup.lpDesktop);
    test::Record record = test::ReadRecord(record_);  // there at once: the start waited
    EXPECT_EQ(line, record[L"commandline"]);
    EXPECT_EQ(program_, record[L"module"]);
    EXPECT_EQ(std::to_wstring(c.argc), record[L"argc"]);
    EXPECT_EQ(program_, record[L"arg0"]);
    EXPECT_EQ(CurrentFolder(), record[L"currentdir"]);
    EXPECT_EQ(L"winsta0\\default", record[L"desktop"]);
  }
}

TEST_F(ProcessStartTest, WithoutTheWaitFlagTheStartReturnsWhileTheChildRuns) {
  // The child holds its record back for 1.5 s, so the file can be missing right after the start
  // only if the start did not wait.
  test::EnvironmentOverride slow(L"SFX_RECORD_WAIT_MS", L"1500");
  CommandLineBuffer arguments = L"";
  STARTUPINFOW startup = StartupRecord();
  ASSERT_TRUE(LaunchOnUserDesktop(program_.c_str(), arguments, startup, false)) << GetLastError();
  EXPECT_FALSE(test::FileExists(record_));
  EXPECT_FALSE(test::WaitForRecord(record_, 15000).empty());
}

TEST_F(ProcessStartTest, SystemTempVariantPointsOnlyTempAndTmpAtTheSystemFolder) {
  const std::wstring systemTemp = EnvironmentValue(L"SystemRoot") + L"\\Temp";
  // An empty SystemRoot would leave just \Temp, and the comparisons below would then prove
  // nothing.
  ASSERT_NE(L"\\Temp", systemTemp);
  test::EnvironmentOverride temp(L"TEMP", L"C:\\callers\\temp");
  test::EnvironmentOverride tmp(L"TMP", L"C:\\callers\\tmp");
  test::EnvironmentOverride tempdir(L"TEMPDIR", L"keep-tempdir");
  test::EnvironmentOverride tmpx(L"TMPX", L"keep-tmpx");
  // Names the further variables the child is to record; TEMP and TMP are read from the record
  // without being listed.
  test::EnvironmentOverride vars(L"SFX_RECORD_VARS", L"TEMPDIR;TMPX;SFX_RECORD_FILE");
  static const struct {
    bool systemTemp;
    bool expectSystemFolder;
  } kCases[] = {{true, true}, {false, false}};
  for (const auto& c : kCases) {
    DeleteFileW(record_.c_str());
    CommandLineBuffer arguments = L"";
    STARTUPINFOW startup = StartupRecord();
    BOOL started = c.systemTemp ? LaunchOnUserDesktopWithSystemTemp(program_.c_str(), arguments, startup, true)
                                : LaunchOnUserDesktop(program_.c_str(), arguments, startup, true);
    ASSERT_TRUE(started) << GetLastError();
    test::Record record = test::ReadRecord(record_);
    // With the system variant both names lead to the one system folder; otherwise each keeps its
    // own value, which is why the callers' two folders differ.
    EXPECT_EQ(c.expectSystemFolder ? systemTemp : L"C:\\callers\\temp", record[L"TEMP"]);
    EXPECT_EQ(c.expectSystemFolder ? systemTemp : L"C:\\callers\\tmp", record[L"TMP"]);
    // TEMPDIR and TMPX begin with the replaced names, so a replacement that compared only the
    // beginning of a name would show here.
    EXPECT_EQ(L"keep-tempdir", record[L"TEMPDIR"]);
    EXPECT_EQ(L"keep-tmpx", record[L"TMPX"]);
    EXPECT_EQ(record_, record[L"SFX_RECORD_FILE"]);
  }
}

}  // namespace
}  // namespace sfx
