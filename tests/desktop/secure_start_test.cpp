// LaunchOnUserDesktop with a fake security table: the order of the steps,
// the error values the caller sees, and the clean-up on every way out. The
// child, where one is started, is the real recorder.
#include "desktop/launch.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "desktop/launch_error.h"
#include "tests/desktop/desktop_test_support.h"
#include "tests/desktop/fake_security.h"

namespace sfx {
namespace {

using test::FakeSecurity;

// Its folder does not exist, so a start that gets as far as creating the child fails there with a
// path error and runs nothing.
constexpr wchar_t kMissingProgram[] = L"C:\\sfx-no-such-folder\\setup.exe";

// Version 6.1 takes the secure path, the one that works through the security table.
bool Windows7(WindowsVersion* v) {
  *v = {VER_PLATFORM_WIN32_NT, 6, 1};
  return true;
}
// Version 5.0 takes the plain path, which leaves the security table alone.
bool Windows2000(WindowsVersion* v) {
  *v = {VER_PLATFORM_WIN32_NT, 5, 0};
  return true;
}
// Leaves an error value behind as a failing system call would, so that a test can see whether the
// start passes it on unchanged.
bool VersionUnknown(WindowsVersion*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

STARTUPINFOW StartupRecord() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.wShowWindow = SW_SHOW;
  return startup;
}

// Start runs the launch against a fake table and notes in tokenLeftOpen_ whether the token's
// handle outlived it; ExpectCleanedUp reads that note, so it has to follow a Start with the same
// fake. Tests that call LaunchOnUserDesktop directly have no such note and check the fake's fields
// themselves.
class SecureStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = test::PlaceRecorder(folder_.path(), L"recorder.exe");
    ASSERT_FALSE(program_.empty());
  }

  // Always asks for the wait and reports version 6.1. On return GetLastError gives the launch's
  // own value, so callers can read it as if they had called the launch directly.
  BOOL Start(FakeSecurity& fake, const wchar_t* program, CommandLineBuffer& arguments,
             STARTUPINFOW& startup, HANDLE heap = nullptr) {
    LaunchSettings settings;
    settings.api = &fake.table;
    settings.queryVersion = Windows7;
    settings.heap = heap;
    BOOL started = LaunchOnUserDesktop(settings, program, arguments, startup, true);
    // Looked at before anything else can get the token's handle value again.
    const DWORD error = GetLastError();
    DWORD flags = 0;
    // GetHandleInformation succeeds only for a handle that is still open. A null lastToken means
    // that no token was obtained, which counts as nothing left open.
    tokenLeftOpen_ = fake.lastToken != nullptr && GetHandleInformation(fake.lastToken, &flags);
    // The handle query above sets an error of its own when the token is closed, as it should be,
    // and would hide the launch's value.
    SetLastError(error);
    return started;
  }

  // Whatever the start obtained is released and undone.
  void ExpectCleanedUp(const FakeSecurity& fake, const char* name) const {
    EXPECT_EQ(0, fake.impersonation) << name;
    EXPECT_EQ(FakeSecurity::SavedStation(), fake.current) << name;
    // Equal counts, with at most one close below, allow just two outcomes: never opened and never
    // closed, or opened once and closed once. The first is right for a start that fails before it
    // reaches the station.
    EXPECT_EQ(fake.station.opened, fake.station.closed) << name;
    EXPECT_EQ(fake.desktop.opened, fake.desktop.closed) << name;
    EXPECT_LE(fake.station.closed, 1) << name;
    EXPECT_LE(fake.desktop.closed, 1) << name;
    EXPECT_FALSE(tokenLeftOpen_) << name;
  }

  test::TempFolder folder_;
  std::wstring program_;
  std::wstring record_ = folder_ / L"record.txt";
  test::EnvironmentOverride recordFile_{L"SFX_RECORD_FILE", record_.c_str()};
  bool tokenLeftOpen_ = false;
};

TEST_F(SecureStartTest, StepsRunInOrderAndTheChildGetsTheInteractiveDesktop) {
  FakeSecurity fake;
  CommandLineBuffer arguments = L"x";
  STARTUPINFOW startup = StartupRecord();
  ASSERT_TRUE(Start(fake, program_.c_str(), arguments, startup)) << GetLastError();

  // The station is switched to winsta0 because OpenDesktopW looks for the desktop in the process's
  // current station, and it is switched back before the DACLs are touched. Each object's security
  // is asked for twice, first for the size and then for the content. The child is created between
  // ImpersonateLoggedOnUser and RevertToSelf; that call is not part of the table and so leaves no
  // entry.
  const std::vector<std::string> expected = {
      "OpenProcessToken",
      "GetProcessWindowStation",
      "OpenWindowStationW",
      "SetProcessWindowStation winsta0",
      "OpenDesktopW",
      "SetProcessWindowStation saved",
      "GetUserObjectSecurity winsta0",
      "GetUserObjectSecurity winsta0",
      "SetUserObjectSecurity winsta0",
      "GetUserObjectSecurity default",
      "GetUserObjectSecurity default",
      "SetUserObjectSecurity default",
      "ImpersonateLoggedOnUser",
      "RevertToSelf",
      // clean-up
      "SetProcessWindowStation saved",
      "CloseWindowStation winsta0",
      "CloseDesktop",
  };
  EXPECT_EQ(expected, fake.calls);
  ExpectCleanedUp(fake, "success");
  EXPECT_STREQ(L"winsta0\\default", startup.lpDesktop);
  test::Record record = test::ReadRecord(record_);  // present at once: the start waited
  EXPECT_EQ(L"winsta0\\default", record[L"desktop"]);
  EXPECT_EQ(L"\"" + program_ + L"\" x", record[L"commandline"]);
}

// All of these failures come before the child is created, so the caller's buffer, the desktop
// field and both DACLs must be as they were. Compare the case of the child that cannot be created,
// where the joined line and the grants stay.
TEST_F(SecureStartTest, FailuresReachTheCallerWithTheirValueAndLeaveNothingBehind) {
  const struct {
    const char* name;
    // A lambda without captures turns into this plain function pointer; each one spoils a single
    // thing in an otherwise working fake.
    void (*arrange)(FakeSecurity&);
    DWORD error;
  } kCases[] = {
      {"size query of the token groups",
       [](FakeSecurity& f) { f.groupsSizeQueryError = ERROR_ACCESS_DENIED; }, ERROR_ACCESS_DENIED},
      {"token groups unreadable", [](FakeSecurity& f) { f.groupsReadFails = true; },
       kLaunchTokenGroupsUnread},
      {"logon SID not copied", [](FakeSecurity& f) { f.copySidFails = true; }, kLaunchSidNotCopied},
      {"no logon SID", [](FakeSecurity& f) { f.hideLogonSid = true; }, ERROR_NO_SUCH_LOGON_SESSION},
      {"heap exhausted", [](FakeSecurity& f) { f.groupsNeededBytes = 1 << 20; },
       kLaunchAllocationFailed},
      {"DACL refused", [](FakeSecurity& f) { f.setObjectSecurityError = ERROR_ACCESS_DENIED; },
       ERROR_ACCESS_DENIED},
  };
  for (const auto& c : kCases) {
    FakeSecurity fake;
    c.arrange(fake);
    // Copied after arrange and before the start, so the later comparison shows only what the start
    // itself changed.
    const std::vector<BYTE> stationBefore = fake.station.acl;
    const std::vector<BYTE> desktopBefore = fake.desktop.acl;
    // The heap holds 65,536 bytes in all, while the heap case asks for 1 << 20, that is 1,048,576.
    // The other cases run on the same small heap and so also show that it is enough for them.
    HANDLE heap = HeapCreate(0, 0x10000, 0x10000);  // fixed size: 1 MB cannot come from it
    CommandLineBuffer arguments = L"args";
    STARTUPINFOW startup = StartupRecord();
    EXPECT_FALSE(Start(fake, program_.c_str(), arguments, startup, heap)) << c.name;
    // Read before HeapDestroy, which may change the last error.
    EXPECT_EQ(c.error, GetLastError()) << c.name;
    HeapDestroy(heap);

    ExpectCleanedUp(fake, c.name);
    EXPECT_STREQ(L"args", arguments) << c.name;
    EXPECT_EQ(nullptr, startup.lpDesktop) << c.name;
    EXPECT_EQ(stationBefore, fake.station.acl) << c.name;
    EXPECT_EQ(desktopBefore, fake.desktop.acl) << c.name;
  }
  // One check serves all cases, since nothing deletes the record between them.
  EXPECT_FALSE(test::FileExists(record_));
}

TEST_F(SecureStartTest, MissingFunctionFailsItsStepWithItsOwnValue) {
  // Every entry the start needs before the child is created; the clean-up
  // only entries cannot fail a start. A missing CopySid shows as the failed
  // copy of the logon SID, which is the value that step reports whatever the
  // cause.
  const struct {
    const char* name;
    void (*remove)(SecurityApiTable&);
    // Cases that give only a name and a function take this default; CopySid alone names another
    // value.
    DWORD error = kLaunchMissingFunction;
  } kCases[] = {
      {"GetTokenInformation", [](SecurityApiTable& t) { t.getTokenInformation = nullptr; }},
      {"GetLengthSid", [](SecurityApiTable& t) { t.getLengthSid = nullptr; }},
      {"CopySid", [](SecurityApiTable& t) { t.copySid = nullptr; }, kLaunchSidNotCopied},
      {"InitializeSecurityDescriptor", [](SecurityApiTable& t) { t.initializeSecurityDescriptor = nullptr; }},
      {"GetSecurityDescriptorDacl", [](SecurityApiTable& t) { t.getSecurityDescriptorDacl = nullptr; }},
      {"SetSecurityDescriptorDacl", [](SecurityApiTable& t) { t.setSecurityDescriptorDacl = nullptr; }},
      {"GetAclInformation", [](SecurityApiTable& t) { t.getAclInformation = nullptr; }},
      {"InitializeAcl", [](SecurityApiTable& t) { t.initializeAcl = nullptr; }},
      {"GetAce", [](SecurityApiTable& t) { t.getAce = nullptr; }},
      {"AddAce", [](SecurityApiTable& t) { t.addAce = nullptr; }},
      {"AddAccessAllowedAce", [](SecurityApiTable& t) { t.addAccessAllowedAce = nullptr; }},
      {"OpenProcessToken", [](SecurityApiTable& t) { t.openProcessToken = nullptr; }},
      {"ImpersonateLoggedOnUser", [](SecurityApiTable& t) { t.impersonateLoggedOnUser = nullptr; }},
      {"GetUserObjectSecurity", [](SecurityApiTable& t) { t.getUserObjectSecurity = nullptr; }},
      {"SetUserObjectSecurity", [](SecurityApiTable& t) { t.setUserObjectSecurity = nullptr; }},
      {"OpenWindowStationW", [](SecurityApiTable& t) { t.openWindowStation = nullptr; }},
      {"OpenDesktopW", [](SecurityApiTable& t) { t.openDesktop = nullptr; }},
      {"GetProcessWindowStation", [](SecurityApiTable& t) { t.getProcessWindowStation = nullptr; }},
      {"SetProcessWindowStation", [](SecurityApiTable& t) { t.setProcessWindowStation = nullptr; }},
  };
  for (const auto& c : kCases) {
    FakeSecurity fake;
    // The fake is new in each pass, so exactly one entry is missing at a time.
    c.remove(fake.table);
    CommandLineBuffer arguments = L"";
    STARTUPINFOW startup = StartupRecord();
    // A start that passed over the missing entry would go on to CreateProcessW and fail there with
    // a path error, which differs from the value expected below.
    EXPECT_FALSE(Start(fake, kMissingProgram, arguments, startup)) << c.name;
    EXPECT_EQ(c.error, GetLastError()) << c.name;
    ExpectCleanedUp(fake, c.name);
  }
}

// Here every step before the creation succeeds, so this shows what a late failure leaves in the
// caller's hands: handles, station and impersonation are put back, but the rewritten arguments,
// the desktop name and the new DACL entries stay.
TEST_F(SecureStartTest, ChildThatCannotBeCreatedLeavesTheJoinedLineAndTheGrants) {
  FakeSecurity fake;
  CommandLineBuffer arguments = L"a b";
  STARTUPINFOW startup = StartupRecord();
  EXPECT_FALSE(Start(fake, kMissingProgram, arguments, startup));
  const DWORD error = GetLastError();
  // Either value is accepted, as both the folder and the file are missing.
  EXPECT_TRUE(error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) << error;
  ExpectCleanedUp(fake, "CreateProcessW failed");
  EXPECT_EQ(std::wstring(L"\"") + kMissingProgram + L"\" a b", arguments);
  EXPECT_STREQ(L"winsta0\\default", startup.lpDesktop);
  // One entry that was there before and two added for the station make 3; the desktop gets only
  // one added, which makes 2.
  EXPECT_EQ(3u, test::ReadAcl(fake.station.acl).size());
  EXPECT_EQ(2u, test::ReadAcl(fake.desktop.acl).size());
}

// The entries stay after a start; the next start finds them and the DACLs
// keep their size however often the program is started.
TEST_F(SecureStartTest, RepeatedStartsDoNotGrowTheDacls) {
  // Declared outside the loop, so the DACLs written by one start are what the next start finds.
  FakeSecurity fake;
  for (int i = 0; i < 3; ++i) {
    // Has to be new in each round: the start leaves the joined line in the buffer, and a second
    // start would take that whole line for arguments.
    CommandLineBuffer arguments = L"";
    STARTUPINFOW startup = StartupRecord();
    ASSERT_TRUE(Start(fake, program_.c_str(), arguments, startup)) << GetLastError();
  }
  const std::vector<test::AceView> station = test::ReadAcl(fake.station.acl);
  const std::vector<test::AceView> desktop = test::ReadAcl(fake.desktop.acl);
  // A fatal check, because the loop below uses the index into stationFlags, which has three
  // elements, and the last line reads station[1] and desktop[1].
  ASSERT_EQ(1u + 2u, station.size());
  ASSERT_EQ(1u + 1u, desktop.size());
  // In the order of the DACL: the earlier entry first, then the two that the start appends.
  const BYTE stationFlags[] = {0, 0x0B, 0x04};
  for (size_t i = 0; i < station.size(); ++i) EXPECT_EQ(stationFlags[i], station[i].flags) << i;
  // The entries added to the station and to the desktop are for the same SID.
  EXPECT_EQ(station[1].sid, desktop[1].sid);
}

// A wait that fails is reported with the system's value (or a general
// failure when the system gives none), never taken for the child's end; on
// either path, and with everything of the start released.
DWORD g_waitError = 0;
// Never looks at the handle, so the real child runs on while the start is told that the wait
// failed. The value comes from a global because a plain function pointer cannot carry it.
DWORD WINAPI FailingWait(HANDLE, DWORD) {
  SetLastError(g_waitError);
  return WAIT_FAILED;
}

// In the last case the wait fails with ERROR_SUCCESS as the last error; passed on as it is, the
// caller would see a failed start with the value of a success, so ERROR_GEN_FAILURE takes its
// place.
TEST_F(SecureStartTest, AWaitThatFailsIsAFailureNotTheChildsEnd) {
  const struct {
    const char* name;
    bool (*version)(WindowsVersion*);
    DWORD waitError;
    DWORD reported;
  } kCases[] = {
      {"secure path", Windows7, ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
      {"plain path", Windows2000, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"no reason given", Windows7, ERROR_SUCCESS, ERROR_GEN_FAILURE},
  };
  for (const auto& c : kCases) {
    FakeSecurity fake;
    LaunchSettings settings;
    settings.api = &fake.table;
    settings.queryVersion = c.version;
    settings.waitForChild = FailingWait;
    // Set before the start, since FailingWait reads it in the middle of it.
    g_waitError = c.waitError;
    CommandLineBuffer arguments = L"";
    STARTUPINFOW startup = StartupRecord();
    EXPECT_FALSE(LaunchOnUserDesktop(settings, program_.c_str(), arguments, startup, true)) << c.name;
    EXPECT_EQ(c.reported, GetLastError()) << c.name;
    EXPECT_EQ(0, fake.impersonation) << c.name;
    EXPECT_EQ(FakeSecurity::SavedStation(), fake.current) << c.name;
    // The child was created although the start reports failure. Waiting for its record also keeps
    // a late one from turning up in the next case, once this one is deleted.
    EXPECT_FALSE(test::WaitForRecord(record_, 15000).empty()) << c.name << ": the child was started";
    DeleteFileW(record_.c_str());
  }
}

// An impersonation that cannot be ended: the process is ended at once with
// RevertToSelf's error, without waiting for the child or going on with
// anything under the other token.
DWORD g_endedWith = 0;
int g_endCalls = 0;
std::vector<std::string> g_callsAtEnd;
FakeSecurity* g_fake = nullptr;
// Takes the place of ending the process but returns, so the launch goes on to its return and the
// test can look at the result. The calls are copied at this moment, so any the launch makes
// afterwards do not blur what came before the end. g_fake has to be set first.
void RecordEnd(DWORD exitCode) {
  ++g_endCalls;
  g_endedWith = exitCode;
  g_callsAtEnd = g_fake->calls;
}

TEST_F(SecureStartTest, AnImpersonationThatCannotEndEndsTheProcess) {
  test::EnvironmentOverride slow(L"SFX_RECORD_WAIT_MS", L"1500");  // still running when the start returns
  FakeSecurity fake;
  fake.revertError = ERROR_ACCESS_DENIED;
  g_fake = &fake;
  // The counter is a global and would carry over when the test is repeated in the same process.
  g_endCalls = 0;
  LaunchSettings settings;
  settings.api = &fake.table;
  settings.queryVersion = Windows7;
  settings.endProcess = RecordEnd;
  CommandLineBuffer arguments = L"";
  STARTUPINFOW startup = StartupRecord();

  EXPECT_FALSE(LaunchOnUserDesktop(settings, program_.c_str(), arguments, startup, true));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ(1, g_endCalls);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), g_endedWith);
  // Fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(g_callsAtEnd.empty());
  EXPECT_EQ("RevertToSelf", g_callsAtEnd.back()) << "nothing after the failed revert";
  // The child writes only after 1.5 s, so a missing file here means that the start came back
  // earlier; the longer wait on the next line then proves that a child exists.
  EXPECT_FALSE(test::FileExists(record_)) << "the child was not awaited";
  EXPECT_FALSE(test::WaitForRecord(record_, 15000).empty()) << "the child was started";
  g_fake = nullptr;
}

TEST_F(SecureStartTest, OverLongLineStartsNothingAndChangesNothing) {
  FakeSecurity fake;
  CommandLineBuffer arguments = {};
  // The joined line is a quote, the program, a quote, a blank and the arguments, which is 3 units
  // beyond the two texts, and the terminator takes one more. Arguments of exactly room units
  // therefore fill the buffer to its end.
  const size_t room = kCommandLineUnits - 1 - 3 - program_.size();
  // One unit too many. The buffer was zeroed above, so the text is still terminated.
  std::wmemset(arguments, L'a', room + 1);
  const std::wstring before = arguments;
  STARTUPINFOW startup = StartupRecord();
  EXPECT_FALSE(Start(fake, program_.c_str(), arguments, startup));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE), GetLastError());
  // No table call at all: the length is checked before the first step of the secure path.
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(before, arguments);
  EXPECT_EQ(nullptr, startup.lpDesktop);
  EXPECT_FALSE(test::FileExists(record_));

  // One character less fits and starts.
  arguments[room] = L'\0';
  EXPECT_TRUE(Start(fake, program_.c_str(), arguments, startup)) << GetLastError();
  // Two quotes and a blank, the program and room letters add up to kCommandLineUnits - 1, the
  // longest line that still leaves space for the terminator.
  EXPECT_EQ(kCommandLineUnits - 1, test::ReadRecord(record_)[L"commandline"].size());
}

TEST_F(SecureStartTest, VersionGate) {
  // Unknown version: nothing at all; Windows 2000: the plain path, which
  // touches neither the table nor the desktop field nor the environment.
  test::EnvironmentOverride temp(L"TEMP", L"C:\\callers\\temp");
  {
    FakeSecurity fake;
    LaunchSettings settings;
    settings.api = &fake.table;
    settings.queryVersion = VersionUnknown;
    CommandLineBuffer arguments = L"a";
    STARTUPINFOW startup = StartupRecord();
    EXPECT_FALSE(LaunchOnUserDesktop(settings, program_.c_str(), arguments, startup, true));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
    EXPECT_STREQ(L"a", arguments);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(test::FileExists(record_));
  }
  {
    SecurityApiTable empty;  // any use of it would fail the start
    LaunchSettings settings;
    settings.api = &empty;
    settings.queryVersion = Windows2000;
    // The system's temporary folder is asked for, yet the child's TEMP below is still the
    // caller's, since the plain path does not act on this setting.
    settings.environment = ChildEnvironment::kSystemTemp;
    CommandLineBuffer arguments = L"a";
    STARTUPINFOW startup = StartupRecord();
    ASSERT_TRUE(LaunchOnUserDesktop(settings, program_.c_str(), arguments, startup, true)) << GetLastError();
    // Still null, whereas the secure path would have put winsta0\default here.
    EXPECT_EQ(nullptr, startup.lpDesktop);
    test::Record record = test::ReadRecord(record_);
    EXPECT_EQ(L"\"" + program_ + L"\" a", record[L"commandline"]);
    EXPECT_EQ(L"C:\\callers\\temp", record[L"TEMP"]);
  }
}

}  // namespace
}  // namespace sfx
