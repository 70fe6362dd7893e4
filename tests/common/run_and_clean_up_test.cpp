// The clean-up around a run: the RunOnce command left before it, the removal
// with retries after it, the command dropped only once the folder is gone.
// A key of the test's own stands in for HKEY_LOCAL_MACHINE, a clock that
// moves only when the removal pauses for the system's.
#include "common/run_and_clean_up.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "common/folder_tools.h"
#include "common/run_name.h"
#include "common/unique_handle.h"
#include "tests/support/run_once_values.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::Exists;
using test::TempFolder;
using test::WriteBytes;

DWORD g_now = 0;
std::function<void()> g_onPause;
DWORD FakeTicks() { return g_now; }
void FakePause(DWORD milliseconds) {
  g_now += milliseconds;
  if (g_onPause) g_onPause();
}

class RunAndCleanUpTest : public testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    root_.reset(key);
    g_now = 0xFFFFF000u;  // just before the tick count wraps
    g_onPause = nullptr;
  }
  void TearDown() override {
    g_onPause = nullptr;
    root_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str());
  }
  CleanUpEnvironment Environment(const wchar_t* runName = L"run1") const {
    return {root_.get(), {FakeTicks, FakePause}, runName};
  }
  std::map<std::wstring, std::wstring> Values() const {
    return test::RunOnceValuesOf(root_.get(), L"DeleteThing");
  }

  const std::wstring keyPath_ = L"Software\\SfxCleanUpTest" + std::to_wstring(GetCurrentProcessId());
  UniqueRegKey root_;
  TempFolder temp_;
};

TEST_F(RunAndCleanUpTest, TheCommandStaysExactlyAsLongAsTheFolder) {
  const struct {
    const char* label;
    bool removeParent;     // the removed folder holds the one the command names
    DWORD releaseAfterMs;  // when a handle on a file inside lets go
    CleanUpResult result;
  } kCases[] = {
      {"nothing held", false, 0, CleanUpResult::kRemoved},
      {"parent removed, nothing held", true, 0, CleanUpResult::kRemoved},
      {"held for 3 s", false, 3000, CleanUpResult::kRemoved},
      {"held for good", false, 0xFFFFFFFFu, CleanUpResult::kLeftToLogOn},
  };
  for (const auto& c : kCases) {
    const std::wstring root = temp_ / L"root";
    const std::wstring named = c.removeParent ? root + L"\\Product" : root;
    WriteBytes(named + L"\\data\\file.bin", "data");
    UniqueFileHandle held;
    std::map<std::wstring, std::wstring> duringRun;
    const DWORD start = g_now;
    g_onPause = [&] {
      if (g_now - start >= c.releaseAfterMs) held.reset();
    };

    const CleanUpResult result =
        RunThenCleanUp({L"DeleteThing", named, root}, Environment(), [&] {
          duringRun = Values();
          if (c.releaseAfterMs == 0) return;
          held.reset(CreateFileW((named + L"\\data\\file.bin").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
          ASSERT_TRUE(held.valid());
        });

    EXPECT_EQ(result, c.result) << c.label;
    const std::map<std::wstring, std::wstring> command = {
        {L"DeleteThing-run1", L"cmd.exe /C  RD /S /Q \"" + named + L"\""}};
    EXPECT_EQ(duringRun, command) << c.label;
    const bool stays = c.result == CleanUpResult::kLeftToLogOn;
    EXPECT_EQ(Exists(named + L"\\data\\file.bin"), stays) << c.label;
    EXPECT_EQ(Exists(root), stays) << c.label;
    const std::map<std::wstring, std::wstring> none;
    EXPECT_EQ(Values(), stays ? command : none) << c.label;
    if (stays) {
      EXPECT_GE(g_now - start, kRemovalLimitMs) << c.label;
    }
    held.reset();
    RemoveTree(root);
    RegDeleteKeyValueW(root_.get(), kRunOnceKeyPath, L"DeleteThing-run1");
  }
}

// Each run's command has a name of its own: one run's success leaves the
// other's fall-back in place.
TEST_F(RunAndCleanUpTest, ConcurrentRunsKeepEachOthersCommand) {
  const std::wstring first = temp_ / L"first", second = temp_ / L"second";
  WriteBytes(first + L"\\a.txt", "a");
  WriteBytes(second + L"\\b.txt", "b");
  const RemovalCommand other = LeaveRemovalCommand(Environment(L"run2"), L"DeleteThing", second);
  EXPECT_TRUE(other.written);

  EXPECT_EQ(RunThenCleanUp({L"DeleteThing", first, first}, Environment(L"run1"), [] {}),
            CleanUpResult::kRemoved);

  const std::map<std::wstring, std::wstring> left = {
      {L"DeleteThing-run2", L"cmd.exe /C  RD /S /Q \"" + second + L"\""}};
  EXPECT_EQ(Values(), left);
  EXPECT_TRUE(RemoveFolderThenCommand(Environment(L"run2"), second, other));
  EXPECT_TRUE(Values().empty());
}

// cmd.exe expands %NAME% inside the quotes at the next log-on, and a command
// beyond the limit is not run: such a folder is named by its short form when
// that is free of both, else no command is left at all, and the folder is
// still removed after the run.
TEST_F(RunAndCleanUpTest, NoCommandHoldsAPercentSignOrExceedsTheLimit) {
  // 250 characters: within the path limit, its command beyond the RunOnce limit.
  const size_t level = (250 - temp_.path().size() - 2) / 2;
  const std::wstring deep = temp_ / (std::wstring(level, L'd') + L"\\" + std::wstring(level, L'e'));
  // A name that fits 8.3 is its own short form: "x%TMP%" can have no command.
  const struct {
    std::wstring folder;
    bool mayHaveShortForm;
  } kCases[] = {{temp_ / L"100%USERNAME%", true}, {deep, true}, {temp_ / L"x%TMP%", false}};
  for (const auto& [folder, mayHaveShortForm] : kCases) {
    WriteBytes(folder + L"\\file.txt", "x");
    std::map<std::wstring, std::wstring> duringRun;

    const CleanUpResult result =
        RunThenCleanUp({L"DeleteThing", folder, folder}, Environment(), [&] { duringRun = Values(); });

    EXPECT_EQ(result, CleanUpResult::kRemoved) << folder;
    EXPECT_FALSE(Exists(folder)) << folder;
    EXPECT_TRUE(Values().empty()) << folder;
    ASSERT_LE(duringRun.size(), mayHaveShortForm ? 1u : 0u) << folder;
    if (duringRun.empty()) continue;  // no short form that fits: nothing left, the safe side
    const std::wstring& command = duringRun.begin()->second;
    EXPECT_EQ(command.find(L'%'), std::wstring::npos) << command;
    EXPECT_LE(command.size(), kRunOnceCommandLimit) << command;
  }
  // A folder that is gone has no short form either.
  EXPECT_EQ(RemoveFolderCommand(temp_ / L"gone%TEMP%"), L"");
  EXPECT_EQ(RemoveFolderCommand(deep), L"");
  EXPECT_EQ(RemoveFolderCommand(L"C:\\Temp\\Widget"), L"cmd.exe /C  RD /S /Q \"C:\\Temp\\Widget\"");
}

// When a folder that allows no command stays, nothing is left for the next
// log-on either: the caller learns that the files stay as they are.
TEST_F(RunAndCleanUpTest, AFolderWithoutCommandThatStaysIsReportedAsSuch) {
  const std::wstring folder = temp_ / L"h%PATH%";  // fits 8.3: its own short form
  WriteBytes(folder + L"\\file.txt", "x");
  UniqueFileHandle held(CreateFileW((folder + L"\\file.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.valid());
  EXPECT_FALSE(LeaveRemovalCommand(Environment(), L"DeleteThing", folder).written);
  EXPECT_TRUE(Values().empty());
  EXPECT_EQ(RunThenCleanUp({L"DeleteThing", folder, folder}, Environment(), [] {}),
            CleanUpResult::kLeftAsIs);
  EXPECT_TRUE(Values().empty());
  held.reset();
  RemoveTree(folder);
}

TEST(RunNameTest, TheSameForTheWholeRunAndTheProcessItNames) {
  const std::wstring name = ThisRunName();
  EXPECT_EQ(ThisRunName(), name);
  EXPECT_EQ(RunNameOf(GetCurrentProcess()), name);
  EXPECT_EQ(name.compare(0, name.find(L'-'), std::to_wstring(GetCurrentProcessId())), 0) << name;
  EXPECT_EQ(name.size() - name.find(L'-'), 17u) << name;
  EXPECT_EQ(SystemCleanUpEnvironment().runName, name);
}

}  // namespace
}  // namespace sfx
