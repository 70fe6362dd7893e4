// The fakes the hand-off and Show Read Me tests put in place of the system:
// a start that records what it was asked, a clock that moves only when a
// retry loop pauses, and a progress window that records its messages. One
// test at a time uses them.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/package_archive.h"
#include "stub/installer_handoff.h"
#include "tests/stub/extraction_test_support.h"

namespace sfx::test {

// The RunOnce value paths below a test root, for the run name "test".
extern const std::wstring kUnpackedValue;
extern const std::wstring kReadMeValue;

// What the fake start saw.
struct LaunchLog {
  int calls = 0;
  std::wstring program;
  std::wstring arguments;
  std::wstring currentFolder;
  bool wait = false;
  int hiddenBefore = 0;  // ShowDoneAndHide calls before the start
  bool valueDuringLaunch = false;
  std::wstring valueText;
};
extern LaunchLog g_launch;
extern DWORD g_launchError;  // nonzero: the fake start fails with this error
extern HKEY g_runOnceRoot;   // where the fake start looks for the unpack command
extern int g_hideCalls;
extern std::function<void()> g_duringLaunch;

BOOL FakeLaunch(const wchar_t* program, CommandLineBuffer& arguments, STARTUPINFOW& startup,
                bool wait);
// The hand-off's start: FakeLaunch, and on success the exit code g_exitCode.
extern DWORD g_exitCode;
BOOL FakeLaunchForExitCode(const wchar_t* program, CommandLineBuffer& arguments,
                           STARTUPINFOW& startup, bool wait, DWORD* exitCode);

// The fake clock: g_now moves by each pause, after which g_onPause runs.
extern DWORD g_now;
extern std::vector<DWORD> g_pauses;
extern std::function<void()> g_onPause;
DWORD FakeTicks();
void FakePause(DWORD milliseconds);

// The messages the hand-off showed, with the start count at that moment.
struct MessageSeen {
  UINT id;
  std::vector<std::wstring> args;
  int launchesBefore;
  bool cleanupRootThere;
};

class FakeWindow : public HandOffWindow {
 public:
  void ShowDoneAndHide() override;
  void Hide() override;
  void ShowError(UINT id, const std::vector<std::wstring>& args) override;
  std::wstring cleanupRoot;
  std::vector<MessageSeen> messages;
};

class HandOffTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  HandOffEnvironment Environment() const;
  // A package of `names` extracted into a new folder two levels below the
  // temporary folder, as the extraction run would leave it.
  HandOffJob Extract(const std::vector<std::wstring>& names, bool deleteAfterInstall);
  // The unpack folder's RunOnce command below the test root, or "<none>".
  std::wstring UnpackedValue() const;

  TempFolder temp_;
  RegistryTestRoot runOnce_;
  std::unique_ptr<PackageArchive> archive_;
  FakeWindow window_;
};

}  // namespace sfx::test
