// The clean-up around one run of another program, shared by the stub (the
// unpacked package around the setup program, the read-me folder around the
// viewers) and the launcher (the private runtime around Java): a RunOnce
// command that removes the folder at the next log-on is left before the run,
// the folder is removed with retries after it, and the command is dropped
// once the folder is gone, never before. Windows only.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "common/cleanup.h"
#include "common/folder_tools.h"

namespace sfx {

// What the clean-up takes from the system; tests put fakes in.
struct CleanUpEnvironment {
  HKEY runOnceRoot;     // where the RunOnce key lives
  RetryClock clock;     // of the removal's retries
  std::wstring runName;  // makes the RunOnce value names this run's own
};
// HKEY_LOCAL_MACHINE, GetTickCount and Sleep, ThisRunName().
CleanUpEnvironment SystemCleanUpEnvironment();

// A RunOnce command left for one folder.
struct RemovalCommand {
  std::wstring valueName;  // "<prefix>-<run name>": concurrent runs keep each other's
  bool written = false;    // false when the folder allows no safe command (RemoveFolderCommand)
};

// Leaves the command that removes `folder` at the next log-on, under the
// value name `prefix` + "-" + the environment's run name.
RemovalCommand LeaveRemovalCommand(const CleanUpEnvironment& environment, const wchar_t* prefix,
                                   const std::wstring& folder);

// Removes `folder` with retries (RemoveFolderWithRetries) and, once it is
// gone, the command. True when the folder is gone; otherwise the command
// stays, so that the next log-on removes what is left.
bool RemoveFolderThenCommand(const CleanUpEnvironment& environment, const std::wstring& folder,
                             const RemovalCommand& command);

// One folder to remove after a run.
struct CleanUpPlan {
  const wchar_t* valuePrefix;  // "DeleteUnpacked", "DeleteBundledJVM"
  std::wstring commandFolder;  // what the RunOnce command removes
  std::wstring removedFolder;  // what is removed after the run: commandFolder or a folder above it
};

enum class CleanUpResult {
  kRemoved,       // the folder is gone, and the command with it
  kLeftToLogOn,   // the folder stayed for the whole retry time; the command stays
  kLeftAsIs,      // the folder stayed and no command could be left for it
};

// Leaves the command, calls `run` (which starts the program and waits for
// it), then removes the folder and drops the command.
CleanUpResult RunThenCleanUp(const CleanUpPlan& plan, const CleanUpEnvironment& environment,
                             const std::function<void()>& run);

// Calls `run` (which starts the program and waits for it), then removes the
// held `tree` through its handles, with retries (RemoveHeldTree). Only when
// something stays is the RunOnce command `prefix`-<run name> left for it,
// and only while its path still leads to the held folder
// (HeldTreePathIsTrue); the folder stays held until `tree` goes.
CleanUpResult RunThenRemoveHeld(HeldTree& tree, const wchar_t* prefix,
                                const CleanUpEnvironment& environment,
                                const std::function<void()>& run);

// RunThenCleanUp for a held folder: the command (naming `tree.path`) is
// left before the run, the folder removed through its handles after it
// (RemoveHeldTree, with retries), and the command dropped once it is gone.
CleanUpResult RunThenCleanUpHeld(HeldTree& tree, const wchar_t* prefix,
                                 const CleanUpEnvironment& environment,
                                 const std::function<void()>& run);

// The removal part of RunThenRemoveHeld, without a run.
CleanUpResult RemoveHeldOrLeaveCommand(HeldTree& tree, const wchar_t* prefix,
                                       const CleanUpEnvironment& environment);

}  // namespace sfx
