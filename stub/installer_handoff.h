// What happens after the extraction, on the extraction worker: after a cancel
// or a failed extraction the unpacked files are removed and nothing starts;
// otherwise the package's setup program is started from the target folder,
// awaited, and the unpacked files removed when the user asked for it, with a
// RunOnce command as the fall-back.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/run_and_clean_up.h"
#include "common/unique_handle.h"
#include "desktop/command_line.h"
#include "engine/package_archive.h"

namespace sfx {

// Everything the hand-off takes from the system; tests put fakes in.
struct HandOffEnvironment {
  // LaunchOnUserDesktop for sfxstub (desktop/launch.h): nonzero when started
  // (and, with `wait`, ended; its exit code in `*exitCode` when that is not
  // null), else 0 with the thread's last-error value set.
  BOOL (*launch)(const wchar_t* programPath, CommandLineBuffer& arguments, STARTUPINFOW& startup,
                 bool wait, DWORD* exitCode);
  CleanUpEnvironment cleanUp;  // the removal's clock, the RunOnce root and this run's name
};
// The real ones: LaunchOnUserDesktop and SystemCleanUpEnvironment().
HandOffEnvironment SystemHandOffEnvironment();

// The progress window as the hand-off sees it. Called on the worker thread.
class HandOffWindow {
 public:
  // Shows the bar full and hides the window.
  virtual void ShowDoneAndHide() = 0;
  // Hides the window without moving the bar.
  virtual void Hide() = 0;
  // Shows stub string `stringId` with its placeholders filled from `args`,
  // with the error icon, and returns once the user has confirmed it.
  virtual void ShowError(UINT stringId, const std::vector<std::wstring>& args) = 0;

 protected:
  ~HandOffWindow() = default;
};

struct HandOffJob {
  PackageArchive* archive = nullptr;  // its cancel flag tells whether the user cancelled
  std::wstring targetFolder;
  // The target folder, held open without delete sharing since its creation
  // so that nothing on its path can be renamed or swapped before the setup
  // program has started; the hand-off closes it once the setup program has
  // run (or failed to start), and before any removal. Invalid when the
  // caller holds nothing.
  UniqueFileHandle heldFolder;
  // The outermost folder the unpack made (UnpackFolder::cleanup), held from
  // its creation; removed through its handles. Invalid when the caller holds
  // nothing: then `cleanupRoot` is removed by its path.
  HeldTree cleanup;
  std::vector<UniqueFileHandle> levels;  // made between `cleanup` and the target, held
  std::wstring cleanupRoot;  // cleanup.path, or FindCleanupRoot(targetFolder) taken before extraction
  bool deleteAfterInstall = false;
  int extractionResult = kResultSuccess;  // what ExtractAll returned
  // Name of the first entry not written; empty when the archive itself
  // failed (message 20 instead of 22).
  std::wstring firstFailedEntry;
  // The setup program's arguments, as the package's command line gave them
  // (joined after its quoted path; the whole line must fit the 260-unit
  // buffer, or nothing starts).
  std::wstring setupArguments;
  // Unpack only: the files stay, nothing is started or removed.
  bool extractOnly = false;

  // Set by the hand-off when it tried to start the setup program:
  // ERROR_SUCCESS and its exit code when it ran, else why it did not start.
  DWORD setupStartError = ERROR_SUCCESS;
  DWORD setupExitCode = 0;
  bool setupTried = false;
  // Why it was not written: kNoMemory gives message 24 instead of 22.
  EntryProblem firstFailure = EntryProblem::kNone;
};

enum class HandOffResult {
  kCancelled,          // nothing started; the cleanup root removed as far as possible
  kExtractionFailed,   // nothing started; message shown, the cleanup root removed as far as possible
  kFilesKept,          // setup run (or its start failed, with a message); nothing removed
  kFilesRemoved,       // setup run; the cleanup root is gone and the RunOnce value removed
  kRemovalGaveUp,      // setup run; the cleanup root stayed for 10 s, the RunOnce value stays
                       // when the target folder allowed one (RemoveFolderCommand)
};

// The RunOnce value of the unpacked files is this prefix, "-" and the run's
// name.
constexpr wchar_t kUnpackedValuePrefix[] = L"DeleteUnpacked";

// Removes `cleanupRoot` with everything in it, once; a link in its place is
// removed itself, never what it points to. True when it is gone; false,
// touching nothing, for a text that is not a full path below a drive root
// (C:\x) or on a share (\\server\share).
bool RemoveCleanupRoot(const std::wstring& cleanupRoot);

// The message that names an entry which could not be extracted for `problem`:
// want of memory, or anything else ("cannot be written").
UINT EntryFailureMessage(EntryProblem problem);

// Lets the job's holds go and removes its clean-up root: through the held
// tree when there is one (RemoveHeldTree), retried on `clock` when given,
// else by its path.
bool RemoveJobFolders(HandOffJob& job, const RetryClock* clock);

// The setup program `entryName` (folders separated by backslashes) opened
// relative to the held folder `folder`, each level without following a
// link, for reading and running, refusing writers and deleters: while it is
// open, the file at that place is the one the package wrote.
UniqueFileHandle OpenSetupProgram(HANDLE folder, const std::wstring& entryName);

// Runs on the extraction worker once ExtractAll has returned. With
// `extractOnly` a clean extraction ends here (kFilesKept). The setup
// program is entry 1 when entry 0 is the read-me ("ShowReadMe" in its name),
// else entry 0; it is started with the job's arguments and the target folder as its
// current directory (process-wide, restored afterwards), and awaited without
// time limit. A start that fails shows string 21 with the program and the
// system's reason; the clean-up follows as after a run. With a held folder
// the program started is the file written: it is opened relative to the
// held folder (OpenSetupProgram) and held until the start has returned, and
// the path given for the start and for the current folder must lead to that
// file and that folder (ERROR_FILE_INVALID otherwise). The removal goes
// through the held tree, retried for up to 10000 ms; only what stays gets
// the RunOnce command, naming the clean-up root, and only while its path
// still leads to the held folder.
HandOffResult HandOffToInstaller(HandOffJob& job, HandOffWindow& window,
                                 const HandOffEnvironment& environment);

}  // namespace sfx
