// The hand-off after extraction, with the start of programs, the clock and
// the RunOnce root replaced where the real ones would be slow or global.
#include "stub/installer_handoff.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/folder_tools.h"
#include "common/unique_handle.h"
#include "framework/strings.h"
#include "stub/resource.h"
#include "stub/unpack_folder.h"
#include "tests/stub/handoff_fakes.h"

namespace sfx::test {
namespace {

// CreateProcessW's answer to an unelevated start of a program that requires
// elevation.
constexpr DWORD kElevationRequired = 740;

TEST_F(HandOffTest, StartsTheSetupProgramAndRemovesWhatWasUnpacked) {
  struct Case {
    const wchar_t* label;
    std::vector<std::wstring> entries;
    bool deleteAfterInstall;
    bool cancelled;
    const wchar_t* started;  // entry name; null: nothing
    HandOffResult result;
  };
  const Case cases[] = {
      {L"removal chosen", {L"setup.exe", L"ShowMe.txt", L"data\\more.bin"}, true, false,
       L"setup.exe", HandOffResult::kFilesRemoved},
      {L"removal not chosen", {L"setup.exe", L"data\\more.bin"}, false, false, L"setup.exe",
       HandOffResult::kFilesKept},
      {L"read-me first", {L"ShowReadMe.txt", L"install.exe"}, true, false, L"install.exe",
       HandOffResult::kFilesRemoved},
      {L"cancelled", {L"setup.exe", L"data\\more.bin"}, true, true, nullptr,
       HandOffResult::kCancelled},
  };
  for (const Case& c : cases) {
    SetUp();
    HandOffJob job = Extract(c.entries, c.deleteAfterInstall);
    if (c.cancelled) archive_->Cancel();
    const std::wstring before = test::CurrentFolder();

    EXPECT_EQ(HandOffToInstaller(job, window_, Environment()), c.result) << c.label;

    EXPECT_EQ(test::CurrentFolder(), before) << c.label;
    EXPECT_EQ(UnpackedValue(), L"<none>") << c.label;
    // The cleanup root is the folder the unpack created, a parent of the target.
    EXPECT_EQ(job.cleanupRoot, temp_ / L"unpack") << c.label;
    EXPECT_EQ(test::Exists(job.cleanupRoot), !c.deleteAfterInstall) << c.label;
    if (!c.started) {
      EXPECT_EQ(g_launch.calls, 0) << c.label;
      EXPECT_EQ(g_hideCalls, 0) << c.label;
      continue;
    }
    EXPECT_EQ(g_launch.calls, 1) << c.label;
    EXPECT_EQ(g_launch.program, job.targetFolder + L"\\" + c.started) << c.label;
    EXPECT_EQ(g_launch.arguments, L"") << c.label;
    EXPECT_TRUE(g_launch.wait) << c.label;
    EXPECT_EQ(g_launch.currentFolder, job.targetFolder) << c.label;
    EXPECT_EQ(g_launch.hiddenBefore, 1) << c.label;
    // No command while the folder is held: one is left only for what the
    // removal afterwards could not remove.
    EXPECT_FALSE(g_launch.valueDuringLaunch) << c.label;
    RemoveCleanupRoot(job.cleanupRoot);
  }
}

TEST_F(HandOffTest, RetriesTheRemovalWithPausesForTenSecondsAndThenLeavesTheCommand) {
  struct Case {
    const wchar_t* label;
    bool holdRootItself;   // else a file inside
    DWORD releaseAfterMs;  // when the setup program's leftover lets go
    HandOffResult result;
  };
  const Case cases[] = {
      {L"file released after 3 s", false, 3000, HandOffResult::kFilesRemoved},
      {L"file never released", false, 0xFFFFFFFFu, HandOffResult::kRemovalGaveUp},
      // Emptied is not enough: the folder itself must go before the command.
      {L"folder itself released after 3 s", true, 3000, HandOffResult::kFilesRemoved},
      {L"folder itself never released", true, 0xFFFFFFFFu, HandOffResult::kRemovalGaveUp},
  };
  for (const Case& c : cases) {
    SetUp();
    HandOffJob job = Extract({L"setup.exe", L"data\\more.bin"}, true);
    UniqueFileHandle lock;
    // What a process left running by the setup program would do: hold a
    // file without sharing its deletion.
    g_duringLaunch = [&] {
      const std::wstring held = c.holdRootItself ? job.cleanupRoot : job.targetFolder + L"\\data\\more.bin";
      lock.reset(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      ASSERT_TRUE(lock.valid());
    };
    const DWORD start = g_now;
    g_onPause = [&] {
      if (g_now - start >= c.releaseAfterMs) lock.reset();
    };

    EXPECT_EQ(HandOffToInstaller(job, window_, Environment()), c.result) << c.label;

    ASSERT_FALSE(g_pauses.empty()) << c.label;
    for (DWORD pause : g_pauses) {
      EXPECT_GE(pause, 10u) << c.label;
      EXPECT_LE(pause, 100u) << c.label;
    }
    if (c.result == HandOffResult::kRemovalGaveUp) {
      EXPECT_GE(g_now - start, 10000u) << c.label;
      EXPECT_LT(g_now - start, 10000u + g_pauses.back()) << c.label;
      // Two blanks after /C; the command names what stayed: the clean-up root.
      EXPECT_EQ(UnpackedValue(), L"cmd.exe /C  RD /S /Q \"" + job.cleanupRoot + L"\"") << c.label;
      EXPECT_TRUE(test::Exists(job.cleanupRoot)) << c.label;
    } else {
      EXPECT_LT(g_now - start, 3100u) << c.label;
      EXPECT_EQ(UnpackedValue(), L"<none>") << c.label;
      EXPECT_FALSE(test::Exists(job.cleanupRoot)) << c.label;
    }
    lock.reset();
    RemoveCleanupRoot(job.cleanupRoot);
    RemoveRunOnceCommand(runOnce_.get(), (std::wstring(kUnpackedValuePrefix) + L"-test").c_str());
  }
}

TEST_F(HandOffTest, ASetupProgramThatCannotBeStartedIsReportedAndCleanedUpAfter) {
  struct Case {
    const wchar_t* label;
    std::wstring setupName;
    DWORD launchError;  // what the fake start fails with; 0: it is not reached
    bool deleteAfterInstall;
    int launches;
    DWORD reported;
    HandOffResult result;
  };
  const Case cases[] = {
      // An unelevated process starting a program that requires elevation.
      {L"elevation required", L"setup.exe", kElevationRequired, true, 1,
       kElevationRequired, HandOffResult::kFilesRemoved},
      {L"path beyond 259 characters", std::wstring(255, L's') + L".exe", 0, false, 0,
       ERROR_FILENAME_EXCED_RANGE, HandOffResult::kFilesKept},
  };
  for (const Case& c : cases) {
    SetUp();
    HandOffJob job = Extract({L"setup.exe"}, c.deleteAfterInstall);
    if (c.setupName != L"setup.exe") {  // a name too long to extract: the table alone names it
      std::vector<RawEntry> entries = {{test::U16(c.setupName), "x"}};
      archive_ = std::make_unique<PackageArchive>(test::WritePackage(temp_.path(), L"other.exe", entries));
      job.archive = archive_.get();
    }
    g_launchError = c.launchError;

    EXPECT_EQ(HandOffToInstaller(job, window_, Environment()), c.result) << c.label;

    EXPECT_EQ(g_launch.calls, c.launches) << c.label;
    ASSERT_EQ(window_.messages.size(), 1u) << c.label;
    const MessageSeen& seen = window_.messages[0];
    EXPECT_EQ(seen.id, static_cast<UINT>(IDS_SETUP_NOT_STARTED)) << c.label;
    EXPECT_EQ(seen.args, (std::vector<std::wstring>{job.targetFolder + L"\\" + c.setupName,
                                                    SystemErrorText(c.reported)}))
        << c.label;
    EXPECT_NE(seen.args[1].find_first_not_of(L' '), std::wstring::npos) << c.label;
    // The message comes first, then the clean-up as after a run.
    EXPECT_TRUE(seen.cleanupRootThere) << c.label;
    EXPECT_EQ(test::Exists(job.cleanupRoot), !c.deleteAfterInstall) << c.label;
    EXPECT_EQ(UnpackedValue(), L"<none>") << c.label;
    RemoveCleanupRoot(job.cleanupRoot);
  }
}

TEST_F(HandOffTest, AFailedExtractionStartsNothingAndRemovesWhatItWrote) {
  struct Case {
    bool deleteAfterInstall;
    int extractionResult;
    const wchar_t* firstFailed;
    EntryProblem problem;
    UINT shown;
    std::vector<std::wstring> args;
  };
  const Case cases[] = {
      {true, kResultWriteFailed, L"data\\more.bin", EntryProblem::kWriteFailed, IDS_EXTRACTION_FAILED, {L"data\\more.bin"}},
      // Half a package is of no use, whether or not the files were to stay.
      {false, kResultWriteFailed, L"data\\more.bin", EntryProblem::kDamagedStream, IDS_EXTRACTION_FAILED, {L"data\\more.bin"}},
      // Short of memory: said so, not that the file cannot be written.
      {true, kResultWriteFailed, L"data\\more.bin", EntryProblem::kNoMemory, IDS_NO_MEMORY, {L"data\\more.bin"}},
      // The archive could not be read again: no entry to name.
      {true, kResultReadFailed, L"", EntryProblem::kNone, IDS_DAMAGED, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    HandOffJob job = Extract({L"setup.exe", L"data\\more.bin"}, c.deleteAfterInstall);
    job.extractionResult = c.extractionResult;
    job.firstFailedEntry = c.firstFailed;
    job.firstFailure = c.problem;

    EXPECT_EQ(HandOffToInstaller(job, window_, Environment()), HandOffResult::kExtractionFailed);

    EXPECT_EQ(g_launch.calls, 0);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].id, c.shown);
    EXPECT_EQ(window_.messages[0].args, c.args);
    EXPECT_EQ(g_hideCalls, 1) << "the progress window goes before the message";
    EXPECT_FALSE(test::Exists(job.cleanupRoot)) << c.deleteAfterInstall;
    EXPECT_EQ(UnpackedValue(), L"<none>");
  }
}

// The unpack folder stays held through the start, so that nothing on its
// path can be renamed or replaced before the setup program runs; the
// hand-off lets it go before removing it, on every path.
TEST_F(HandOffTest, HoldsTheUnpackFolderThroughTheStartAndLetsItGoToRemoveIt) {
  const struct {
    const char* label;
    bool cancelled;
    int extractionResult;
    HandOffResult result;
  } kCases[] = {
      {"installed", false, kResultSuccess, HandOffResult::kFilesRemoved},
      {"cancelled", true, kResultSuccess, HandOffResult::kCancelled},
      {"extraction failed", false, kResultWriteFailed, HandOffResult::kExtractionFailed},
  };
  for (const auto& c : kCases) {
    SetUp();
    HandOffJob job = Extract({L"setup.exe"}, true);
    job.heldFolder.reset(CreateFileW(job.targetFolder.c_str(), kUnpackFolderAccess,
                                     kUnpackFolderSharing, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(job.heldFolder.valid()) << c.label;
    job.extractionResult = c.extractionResult;
    job.firstFailedEntry = c.extractionResult == kResultSuccess ? L"" : L"setup.exe";
    if (c.cancelled) archive_->Cancel();
    bool renameRefused = false;
    g_duringLaunch = [&] {
      renameRefused = !MoveFileW(job.targetFolder.c_str(), (temp_ / L"moved").c_str()) &&
                      GetLastError() == ERROR_SHARING_VIOLATION;
    };

    EXPECT_EQ(HandOffToInstaller(job, window_, Environment()), c.result) << c.label;
    EXPECT_EQ(renameRefused, g_launch.calls == 1) << c.label;
    EXPECT_FALSE(job.heldFolder.valid()) << c.label;
    EXPECT_FALSE(test::Exists(job.cleanupRoot)) << c.label;
    EXPECT_FALSE(test::Exists(temp_ / L"moved")) << c.label;
  }
}

TEST_F(HandOffTest, RemovesOnlyAFolderNamedByAFullPath) {
  // A relative name would be taken from the current directory.
  test::WriteBytes(temp_ / L"Q\\kept.txt", "x");
  const std::wstring before = test::CurrentFolder();
  SetCurrentDirectoryW(temp_.path().c_str());
  EXPECT_FALSE(RemoveCleanupRoot(L"Q"));
  SetCurrentDirectoryW(before.c_str());
  EXPECT_TRUE(test::Exists(temp_ / L"Q\\kept.txt"));

  EXPECT_TRUE(RemoveCleanupRoot(temp_ / L"Q"));
  EXPECT_FALSE(test::Exists(temp_ / L"Q"));
}

}  // namespace
}  // namespace sfx::test
