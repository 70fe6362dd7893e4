#include "stub/installer_handoff.h"

#include <cwchar>

#include "common/folder_tools.h"
#include "common/handle_files.h"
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
// With `held` (the folder, open), the program is `entry` opened relative to
// it, and both paths must lead to what is held.
DWORD RunSetupProgram(const std::wstring& programPath, const std::wstring& argumentText,
                      const std::wstring& folder, HANDLE held, const std::wstring& entry,
                      const HandOffEnvironment& environment, DWORD* exitCode) {
  wchar_t program[kCommandLineUnits];
  if (programPath.size() >= kCommandLineUnits) return ERROR_FILENAME_EXCED_RANGE;
  UniqueFileHandle written;
  if (held != nullptr) {
    written = OpenSetupProgram(held, entry);
    if (!written) return GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_FILE_NOT_FOUND;
    // The start and the current folder go by path: only while those paths
    // lead to the held file and folder is what starts what was written.
    if (!PathLeadsTo(programPath, written.get()) || !PathLeadsTo(folder, held))
      return ERROR_FILE_INVALID;
  }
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

UniqueFileHandle OpenSetupProgram(HANDLE folder, const std::wstring& entryName) {
  UniqueFileHandle level;
  HANDLE parent = folder;
  size_t start = 0;
  for (;;) {
    const size_t end = entryName.find(L'\\', start);
    const std::wstring name = entryName.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    const bool last = end == std::wstring::npos;
    UniqueFileHandle next =
        last ? OpenChild(parent, name, ChildOpen::kExisting,
                         FILE_READ_DATA | FILE_EXECUTE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ)
             : OpenChild(parent, name, ChildOpen::kExisting, FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!next) return next;
    HandleNode node;
    if (!QueryHandleNode(next.get(), &node) || node.isLink() || node.isFolder() != !last) {
      SetLastError(ERROR_FILE_INVALID);
      return UniqueFileHandle();
    }
    if (last) return next;
    level = std::move(next);
    parent = level.get();
    start = end + 1;
  }
}

bool RemoveJobFolders(HandOffJob& job, const RetryClock* clock) {
  job.heldFolder.reset();
  job.levels.clear();
  if (!job.cleanup.valid()) {
    return clock != nullptr ? RemoveFolderWithRetries(job.cleanupRoot, *clock)
                            : RemoveCleanupRoot(job.cleanupRoot);
  }
  if (clock == nullptr) return RemoveHeldTree(job.cleanup);
  return RetryUntilDone([&] { return RemoveHeldTree(job.cleanup); }, *clock);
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
    RemoveJobFolders(job, nullptr);
    return HandOffResult::kCancelled;
  }
  if (job.extractionResult != kResultSuccess) {
    // Whatever was written may be half a program: nothing of it is started.
    window.Hide();
    RemoveJobFolders(job, &environment.cleanUp.clock);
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
    job.levels.clear();
    return HandOffResult::kFilesKept;
  }
  window.ShowDoneAndHide();
  const int setupEntry = SetupEntryIndex(archive.GetEntryName(0));
  const std::wstring entry = archive.GetEntryName(setupEntry);
  const std::wstring programPath = job.targetFolder + L"\\" + entry;

  const auto runSetup = [&] {
    const DWORD startError =
        RunSetupProgram(programPath, job.setupArguments, job.targetFolder,
                        job.heldFolder ? job.heldFolder.get() : nullptr, entry, environment,
                        &job.setupExitCode);
    job.setupTried = true;
    job.setupStartError = startError;
    if (startError != ERROR_SUCCESS)
      window.ShowError(IDS_SETUP_NOT_STARTED, {programPath, SystemErrorText(startError)});
  };
  if (!job.deleteAfterInstall) {
    runSetup();
    job.heldFolder.reset();
    job.levels.clear();
    return HandOffResult::kFilesKept;
  }
  if (job.cleanup.valid()) {
    // Held from creation to removal; a command only for what stays.
    runSetup();
    job.heldFolder.reset();  // without DELETE access, it would refuse the removal's own
    job.levels.clear();
    return RemoveHeldOrLeaveCommand(job.cleanup, kUnpackedValuePrefix, environment.cleanUp) ==
                   CleanUpResult::kRemoved
               ? HandOffResult::kFilesRemoved
               : HandOffResult::kRemovalGaveUp;
  }
  const auto runSetupAndLetGo = [&] {
    runSetup();
    job.heldFolder.reset();
  };
  // The command names the target folder, the removal takes the cleanup root,
  // which can be a parent of it that the unpack created.
  const CleanUpPlan plan = {kUnpackedValuePrefix, job.targetFolder, job.cleanupRoot};
  return RunThenCleanUp(plan, environment.cleanUp, runSetupAndLetGo) == CleanUpResult::kRemoved
             ? HandOffResult::kFilesRemoved
             : HandOffResult::kRemovalGaveUp;  // a command left removes it at the next log-on
}

}  // namespace sfx
