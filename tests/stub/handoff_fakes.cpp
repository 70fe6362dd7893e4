/*
 * Replaces program start, clock and progress window with recording versions, and prepares the
 * unpacked folder the hand-off works on. The start and clock replacements are plain functions, so
 * what they record and what steers them lives in globals that SetUp resets. A test calls Extract
 * for a job, sets the globals, runs the hand-off with Environment(), then checks the launch log,
 * pauses and window messages.
 */
#include "tests/stub/handoff_fakes.h"

#include "stub/held_folder_output.h"
#include "stub/unpack_folder.h"

#include "common/cleanup.h"
#include "common/folder_tools.h"
#include "stub/extraction_worker.h"

namespace sfx::test {

const std::wstring kUnpackedValue = std::wstring(kRunOnceKeyPath) + L"\\DeleteUnpacked-test";
const std::wstring kReadMeValue = std::wstring(kRunOnceKeyPath) + L"\\DeleteReadMe-test";

LaunchLog g_launch;
DWORD g_launchError = 0;
HKEY g_runOnceRoot = nullptr;
int g_hideCalls = 0;
std::function<void()> g_duringLaunch;

BOOL FakeLaunch(const wchar_t* program, CommandLineBuffer& arguments, STARTUPINFOW& startup,
                bool wait) {
  ++g_launch.calls;
  g_launch.program = program;
  g_launch.arguments = arguments;
  g_launch.currentFolder = CurrentFolder();
  g_launch.wait = wait;
  g_launch.hiddenBefore = g_hideCalls;
  EXPECT_EQ(startup.wShowWindow, SW_SHOW);
  EXPECT_EQ(startup.dwFlags, 0u);
  g_launch.valueDuringLaunch =
      RegistryTestRoot::ReadString(g_runOnceRoot, kUnpackedValue, &g_launch.valueText);
  // Runs before the outcome is decided, so a start set to fail calls it too.
  if (g_duringLaunch) g_duringLaunch();
  if (g_launchError == 0) return TRUE;
  // Set last, because system calls in the callback could overwrite the error code.
  SetLastError(g_launchError);
  return FALSE;
}

DWORD g_exitCode = 0;

BOOL FakeLaunchForExitCode(const wchar_t* program, CommandLineBuffer& arguments,
                           STARTUPINFOW& startup, bool wait, DWORD* exitCode) {
  if (!FakeLaunch(program, arguments, startup, wait)) return FALSE;
  if (exitCode != nullptr) *exitCode = g_exitCode;
  return TRUE;
}

// From SetUp's 0xFFFFF000 this wraps to 0 after 4096 ms of pauses; unsigned differences such as
// g_now - start stay right across the wrap.
DWORD g_now = 0;
std::vector<DWORD> g_pauses;
std::function<void()> g_onPause;
DWORD FakeTicks() { return g_now; }
void FakePause(DWORD milliseconds) {
  g_pauses.push_back(milliseconds);
  // The clock moves before the callback, which therefore sees the time at the end of the pause.
  g_now += milliseconds;
  if (g_onPause) g_onPause();
}

void FakeWindow::ShowDoneAndHide() { ++g_hideCalls; }
void FakeWindow::Hide() { ++g_hideCalls; }
void FakeWindow::ShowError(UINT id, const std::vector<std::wstring>& args) {
  messages.push_back({id, args, g_launch.calls, Exists(cleanupRoot)});
}

// Table tests also call this once per row; temp_, runOnce_ and archive_ carry over, so each row
// must clear its own folders.
void HandOffTest::SetUp() {
  g_launch = LaunchLog();
  g_launchError = 0;
  g_exitCode = 0;
  window_ = FakeWindow();
  g_runOnceRoot = runOnce_.get();
  g_hideCalls = 0;
  g_duringLaunch = nullptr;
  // The clock starts just before the tick count wraps.
  g_now = 0xFFFFF000u;
  g_pauses.clear();
  g_onPause = nullptr;
}

// The callbacks may capture a test's locals by reference, and these globals outlive the test.
void HandOffTest::TearDown() {
  g_duringLaunch = nullptr;
  g_onPause = nullptr;
}

HandOffEnvironment HandOffTest::Environment() const {
  return {FakeLaunchForExitCode, {runOnce_.get(), {FakeTicks, FakePause}, L"test"}};
}

HandOffJob HandOffTest::Extract(const std::vector<std::wstring>& names, bool deleteAfterInstall) {
  std::vector<RawEntry> entries;
  for (const std::wstring& name : names)
    entries.push_back({U16(name), "data of " + std::string(name.begin(), name.end())});
  archive_.reset();  // it holds the previous package open against writers
  archive_ = std::make_unique<PackageArchive>(WritePackage(temp_.path(), L"package.exe", entries));
  HandOffJob job;
  job.archive = archive_.get();
  // As the stub makes it: "unpack" is a missing level this run creates,
  // and so the clean-up root.
  UnpackFolder target = CreateNewUnpackFolder(temp_ / L"unpack\\Product", nullptr);
  EXPECT_TRUE(target.created());
  job.targetFolder = target.path;
  job.heldFolder = std::move(target.held);
  job.cleanup = std::move(target.cleanup);
  job.levels = std::move(target.levels);
  // Read from the job, since target.cleanup has been moved from by now.
  job.cleanupRoot = job.cleanup.path;
  job.deleteAfterInstall = deleteAfterInstall;
  window_.cleanupRoot = job.cleanupRoot;
  HeldFolderOutput output(job.targetFolder, job.heldFolder.get());
  archive_->SetOutput(output);
  EXPECT_EQ(archive_->ExtractAll(job.targetFolder, nullptr, nullptr), kResultSuccess);
  // The archive outlives the local output, so it is switched back before returning.
  archive_->SetOutput(DiskOutput());
  return job;
}

std::wstring HandOffTest::UnpackedValue() const {
  std::wstring text;
  return RegistryTestRoot::ReadString(runOnce_.get(), kUnpackedValue, &text) ? text : L"<none>";
}

}  // namespace sfx::test
