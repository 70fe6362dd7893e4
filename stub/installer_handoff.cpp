#include "stub/installer_handoff.h"

#include <cwchar>

#include "common/folder_tools.h"
#include "common/process_environment.h"
#include "desktop/launch.h"
#include "engine/entry_names.h"
#include "framework/strings.h"
#include "stub/resource.h"

namespace sfx {

namespace {

BOOL LaunchAndWaitDefault(const wchar_t* programPath, CommandLineBuffer& arguments,
                          STARTUPINFOW& startup, bool wait, DWORD* exitCode) {
  return LaunchOnUserDesktop(programPath, arguments, startup, wait, exitCode);
}

// Starts `programPath` with `argumentText` from `folder`, waits for it and
// stores its exit code. ERROR_SUCCESS when it ran, else why it could not be
// started. A path or argument text that does not fit the 260-unit buffer is
// not started: cutting it would name another program or other arguments.
DWORD RunSetupProgram(const std::wstring& programPath, const std::wstring& argumentText,
                      const std::wstring& folder, const HandOffEnvironment& environment,
                      DWORD* exitCode) {
  wchar_t program[kCommandLineUnits];
  if (programPath.size() >= kCommandLineUnits) return ERROR_FILENAME_EXCED_RANGE;
  wmemcpy(program, programPath.c_str(), programPath.size() + 1);
  CommandLineBuffer arguments = L"";
  if (argumentText.size() >= kCommandLineUnits) return ERROR_FILENAME_EXCED_RANGE;
  wmemcpy(arguments, argumentText.c_str(), argumentText.size() + 1);
  // The whole line counts: the quoted path, a blank and the arguments.
  CommandLineBuffer joined;
  if (!JoinCommandLine(program, arguments, joined)) return ERROR_FILENAME_EXCED_RANGE;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.wShowWindow = SW_SHOW;  // dwFlags stays 0: the child decides how to show itself

  CurrentFolderScope current(folder);
  if (!current.entered()) return GetLastError();  // no target folder: nothing to start
  if (environment.launch(program, arguments, startup, true, exitCode)) return ERROR_SUCCESS;
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

}  // namespace

HandOffEnvironment SystemHandOffEnvironment() {
  return {LaunchAndWaitDefault, SystemCleanUpEnvironment()};
}

bool RemoveCleanupRoot(const std::wstring& cleanupRoot) {
  // Only a folder below a drive root or a share: an empty or relative text
  // would empty the current drive's root or the current directory.
  return IsFullFolderPath(cleanupRoot) && RemoveTree(cleanupRoot);
}

UINT EntryFailureMessage(EntryProblem problem) {
  return problem == EntryProblem::kNoMemory ? IDS_NO_MEMORY : IDS_EXTRACTION_FAILED;
}

HandOffResult HandOffToInstaller(HandOffJob& job, HandOffWindow& window,
                                 const HandOffEnvironment& environment) {
  PackageArchive& archive = *job.archive;
  if (archive.IsCancelled()) {
    job.heldFolder.reset();
    RemoveCleanupRoot(job.cleanupRoot);
    return HandOffResult::kCancelled;
  }
  if (job.extractionResult != kResultSuccess) {
    // Whatever was written may be half a program: nothing of it is started.
    window.Hide();
    job.heldFolder.reset();
    RemoveFolderWithRetries(job.cleanupRoot, environment.cleanUp.clock);
    // No entry to name: the archive itself could not be read again.
    if (job.firstFailedEntry.empty())
      window.ShowError(IDS_DAMAGED, {});
    else
      window.ShowError(EntryFailureMessage(job.firstFailure), {job.firstFailedEntry});
    return HandOffResult::kExtractionFailed;
  }

  if (job.extractOnly) {
    window.ShowDoneAndHide();
    job.heldFolder.reset();
    return HandOffResult::kFilesKept;
  }
  window.ShowDoneAndHide();
  const int setupEntry = SetupEntryIndex(archive.GetEntryName(0));
  const std::wstring programPath = job.targetFolder + L"\\" + archive.GetEntryName(setupEntry);

  const auto runSetup = [&] {
    const DWORD startError = RunSetupProgram(programPath, job.setupArguments, job.targetFolder,
                                             environment, &job.setupExitCode);
    job.setupTried = true;
    job.setupStartError = startError;
    job.heldFolder.reset();  // the setup program has run: the folder may go
    if (startError != ERROR_SUCCESS)
      window.ShowError(IDS_SETUP_NOT_STARTED, {programPath, SystemErrorText(startError)});
  };
  if (!job.deleteAfterInstall) {
    runSetup();
    return HandOffResult::kFilesKept;
  }
  // The command names the target folder, the removal takes the cleanup root,
  // which can be a parent of it that the unpack created.
  const CleanUpPlan plan = {kUnpackedValuePrefix, job.targetFolder, job.cleanupRoot};
  return RunThenCleanUp(plan, environment.cleanUp, runSetup) == CleanUpResult::kRemoved
             ? HandOffResult::kFilesRemoved
             : HandOffResult::kRemovalGaveUp;  // a command left removes it at the next log-on
}

}  // namespace sfx
