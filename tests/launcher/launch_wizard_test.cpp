// The launcher's flow in this process with its seams: the start of Java
// replaced by a fake that looks at what the flow prepared, a key of the
// test's own for HKEY_LOCAL_MACHINE's RunOnce, and a clock that moves only
// when the clean-up pauses. The write-out goes to the real system temporary
// folder under a run name of the test's own.
#include "launcher/launch_wizard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "common/file_layer.h"
#include "common/folder_tools.h"
#include "common/process_environment.h"
#include "common/unique_handle.h"
#include "launcher/private_runtime.h"
#include "launcher/resource.h"
#include "tests/launcher/launcher_test_support.h"
#include "tests/support/run_once_values.h"
#include "tests/support/test_support.h"
#include "tests/support/wine_support.h"

namespace sfx {
namespace {

using test::Exists;
using test::ResourceModule;
using test::TempFolder;

const std::wstring kRecorderExe = test::HostPath(SFX_RECORDER_EXE);

// What the fake start saw; one test at a time uses it.
struct JavaStart {
  int calls = 0;
  std::wstring program;
  std::map<std::wstring, std::wstring> commands;  // the RunOnce values meanwhile
};
JavaStart g_start;
HKEY g_runOnceRoot = nullptr;
std::function<void()> g_duringStart;

BOOL FakeStart(const wchar_t* program, CommandLineBuffer&, STARTUPINFOW&, bool wait) {
  EXPECT_TRUE(wait);
  ++g_start.calls;
  g_start.program = program;
  g_start.commands = test::RunOnceValuesOf(g_runOnceRoot, kRuntimeValuePrefix);
  if (g_duringStart) g_duringStart();
  return TRUE;
}

DWORD g_now = 0;
DWORD FakeTicks() { return g_now; }
void FakePause(DWORD milliseconds) { g_now += milliseconds; }

class LaunchWizardTest : public testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    root_.reset(key);
    g_runOnceRoot = root_.get();
    g_start = JavaStart();
    g_duringStart = nullptr;
    g_now = 0;
  }
  void TearDown() override {
    g_duringStart = nullptr;
    root_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath_.c_str());
    RemoveTree(home_);
  }

  const std::wstring runName_ = L"test-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring keyPath_ = L"Software\\SfxLaunchWizardTest-" + runName_;
  const std::wstring home_ = PrivateRuntimeHome(SystemTempFolder(), runName_);
  UniqueRegKey root_;
  TempFolder temp_;
};

// The private runtime is removed after Java as the stub removes its unpacked
// files: the command for the next log-on while Java runs, removed with the
// folder; left with a folder that stays.
TEST_F(LaunchWizardTest, ThePrivateRuntimeIsCleanedUpByTheSharedPolicy) {
  const std::wstring program = temp_ / L"wizstart.exe";
  ASSERT_TRUE(test::MakePayloadCopy(kRecorderExe, program,
                                    {{IDR_RUNTIME_LIST, "bin\\javaw.exe\r\n"},
                                     {IDR_RUNTIME_FIRST_FILE, "javaw"},
                                     {IDR_WIZARD_ARCHIVE, "jar"}}));
  ResourceModule resources(program);
  LaunchContext context;
  context.resources = resources.get();
  context.launcherFolder = temp_.path();
  const std::map<std::wstring, std::wstring> command = {
      {std::wstring(kRuntimeValuePrefix) + L"-" + runName_, L"cmd.exe /C  RD /S /Q \"" + home_ + L"\""}};

  for (const bool held : {false, true}) {
    SetUp();
    const LaunchEnvironment environment = {FakeStart, {root_.get(), {FakeTicks, FakePause}, runName_}};
    UniqueFileHandle javaw;
    g_duringStart = [&] {
      if (held)
        javaw.reset(CreateFileW((home_ + L"\\bin\\javaw.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    };

    LaunchWizard(context, environment);

    EXPECT_EQ(g_start.calls, 1) << held;
    EXPECT_EQ(g_start.program, home_ + L"\\bin\\javaw.exe") << held;
    EXPECT_EQ(g_start.commands, command) << held;
    EXPECT_EQ(Exists(home_ + L"\\bin\\javaw.exe"), held) << held;
    const std::map<std::wstring, std::wstring> none;
    EXPECT_EQ(test::RunOnceValuesOf(root_.get(), kRuntimeValuePrefix), held ? command : none) << held;
    if (held) {
      EXPECT_GE(g_now, kRemovalLimitMs) << "the removal gave up at once";
    }
    javaw.reset();
    TearDown();
  }
}

}  // namespace
}  // namespace sfx
