/*
 * Removes a run's folder after the work is done, with a RunOnce command as the fallback for what
 * cannot be removed now. One path works on folder names (RunThenCleanUp), the other on a HeldTree.
 * RunThenCleanUp and RunThenCleanUpHeld write the command before the run and withdraw it after a
 * successful removal; RunThenRemoveHeld writes one only after removal has failed. The result tells
 * whether the folder is gone, left to the next log-on or left as it is.
 */
#include "common/run_and_clean_up.h"

#include "common/run_name.h"

namespace sfx {

CleanUpEnvironment SystemCleanUpEnvironment() {
  return {HKEY_LOCAL_MACHINE, SystemRetryClock(), ThisRunName()};
}

RemovalCommand LeaveRemovalCommand(const CleanUpEnvironment& environment, const wchar_t* prefix,
                                   const std::wstring& folder) {
  RemovalCommand command;
  command.valueName = std::wstring(prefix) + L"-" + environment.runName;
  const std::wstring text = RemoveFolderCommand(folder);
  // No command at all is the safe side: what stays is only this run's
  // folder, while a command cut short or expanded at the next log-on would
  // remove some other folder.
  if (text.empty()) return command;
  SetRunOnceCommand(environment.runOnceRoot, command.valueName.c_str(), text);
  command.written = true;
  return command;
}

bool RemoveFolderThenCommand(const CleanUpEnvironment& environment, const std::wstring& folder,
                             const RemovalCommand& command) {
  // The command is withdrawn only once the folder is gone; on failure it stays, as it is then what
  // still removes the folder.
  if (!RemoveFolderWithRetries(folder, environment.clock)) return false;
  if (command.written) RemoveRunOnceCommand(environment.runOnceRoot, command.valueName.c_str());
  return true;
}

CleanUpResult RunThenCleanUp(const CleanUpPlan& plan, const CleanUpEnvironment& environment,
                             const std::function<void()>& run) {
  // Written before `run`, so that a run which ends the process early still leaves the command
  // behind. The plan names the command's folder and the removed folder separately.
  const RemovalCommand command = LeaveRemovalCommand(environment, plan.valuePrefix, plan.commandFolder);
  run();
  if (RemoveFolderThenCommand(environment, plan.removedFolder, command)) return CleanUpResult::kRemoved;
  return command.written ? CleanUpResult::kLeftToLogOn : CleanUpResult::kLeftAsIs;
}

CleanUpResult RemoveHeldOrLeaveCommand(HeldTree& tree, const wchar_t* prefix,
                                       const CleanUpEnvironment& environment) {
  if (RetryUntilDone([&] { return RemoveHeldTree(tree); }, environment.clock))
    return CleanUpResult::kRemoved;
  // A command names a path, which the next log-on follows: it is left only
  // while that path leads to this folder, held meanwhile.
  if (!HeldTreePathIsTrue(tree)) return CleanUpResult::kLeftAsIs;
  return LeaveRemovalCommand(environment, prefix, tree.path).written ? CleanUpResult::kLeftToLogOn
                                                                     : CleanUpResult::kLeftAsIs;
}

CleanUpResult RunThenCleanUpHeld(HeldTree& tree, const wchar_t* prefix,
                                 const CleanUpEnvironment& environment,
                                 const std::function<void()>& run) {
  const RemovalCommand command = LeaveRemovalCommand(environment, prefix, tree.path);
  run();
  // Retries work on the held tree, while the command written earlier knows only `tree.path`; it is
  // withdrawn by the value name kept in `command`.
  if (RetryUntilDone([&] { return RemoveHeldTree(tree); }, environment.clock)) {
    if (command.written) RemoveRunOnceCommand(environment.runOnceRoot, command.valueName.c_str());
    return CleanUpResult::kRemoved;
  }
  return command.written ? CleanUpResult::kLeftToLogOn : CleanUpResult::kLeftAsIs;
}

CleanUpResult RunThenRemoveHeld(HeldTree& tree, const wchar_t* prefix,
                                const CleanUpEnvironment& environment,
                                const std::function<void()>& run) {
  // No command stands while `run` works, so a process that ends inside it leaves the folder with
  // nothing to remove it at log-on.
  run();
  return RemoveHeldOrLeaveCommand(tree, prefix, environment);
}

}  // namespace sfx
