#include "stub/installer_handoff.h"

#include <cwchar>

#include "common/folder_tools.h"
#include "common/registry.h"
#include "desktop/launch.h"
#include "engine/entry_names.h"

namespace sfx {

const wchar_t kRunOnceKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

namespace {

constexpr DWORD kRemovalLimitMs = 10000;
// Between two removal attempts: long enough not to load a processor, short
// enough that a file released by a lingering process is noticed at once.
constexpr DWORD kRemovalPauseMs = 50;

BOOL LaunchAndWaitDefault(const wchar_t* programPath, CommandLineBuffer& arguments,
                          STARTUPINFOW& startup, bool wait) {
  return LaunchOnUserDesktop(programPath, arguments, startup, wait);
}

DWORD SystemTickCount() { return GetTickCount(); }

void SystemPause(DWORD milliseconds) { Sleep(milliseconds); }

std::wstring DeleteUnpackedValuePath() { return std::wstring(kRunOnceKeyPath) + L"\\DeleteUnpacked"; }

std::wstring CurrentDirectory() {
  DWORD units = GetCurrentDirectoryW(0, nullptr);
  if (units == 0) return std::wstring();
  std::wstring folder(units, L'\0');
  DWORD length = GetCurrentDirectoryW(units, &folder[0]);
  folder.resize(length < units ? length : 0);
  return folder;
}

// Starts `programPath` with no arguments from `folder` and waits for it. A
// path that does not fit the 260-unit buffer is not started: cutting it would
// name another program.
void RunSetupProgram(const std::wstring& programPath, const std::wstring& folder,
                     const HandOffEnvironment& environment) {
  wchar_t program[kCommandLineUnits];
  if (programPath.size() >= kCommandLineUnits) return;
  wmemcpy(program, programPath.c_str(), programPath.size() + 1);
  CommandLineBuffer arguments = L"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.wShowWindow = SW_SHOW;  // dwFlags stays 0: the child decides how to show itself

  const std::wstring remembered = CurrentDirectory();
  if (!SetCurrentDirectoryW(folder.c_str())) return;  // no target folder: nothing to start
  environment.launch(program, arguments, startup, true);
  SetCurrentDirectoryW(remembered.c_str());
}

}  // namespace

HandOffEnvironment SystemHandOffEnvironment() {
  return {LaunchAndWaitDefault, SystemTickCount, SystemPause, HKEY_LOCAL_MACHINE};
}

std::wstring DeleteUnpackedCommand(const std::wstring& folder) {
  return L"cmd.exe /C  RD /S /Q \"" + folder + L"\"";
}

bool RemoveCleanupRoot(const std::wstring& cleanupRoot) {
  // Only a folder below a drive root or a share: an empty or relative text
  // would empty the current drive's root or the current directory.
  const bool onDrive = cleanupRoot.size() > 3 && cleanupRoot[1] == L':' && cleanupRoot[2] == L'\\';
  const bool onShare = cleanupRoot.size() > 2 && cleanupRoot.compare(0, 2, L"\\\\") == 0;
  if (!onDrive && !onShare) return false;
  const DWORD attributes = GetFileAttributesW(cleanupRoot.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return RemoveDirectoryW(cleanupRoot.c_str()) != 0;
  if (DeleteFolderTree(cleanupRoot) != 0) return false;
  // Emptied is what counts: the folder itself may still be some process's
  // current directory, and the RunOnce command would not fare better.
  RemoveDirectoryW(cleanupRoot.c_str());
  return true;
}

HandOffResult HandOffToInstaller(const HandOffJob& job, HandOffWindow& window,
                                 const HandOffEnvironment& environment) {
  PackageArchive& archive = *job.archive;
  if (archive.IsCancelled()) {
    RemoveCleanupRoot(job.cleanupRoot);
    return HandOffResult::kCancelled;
  }

  window.ShowDoneAndHide();
  const int setupEntry = IsReadMeName(archive.GetEntryName(0)) ? 1 : 0;
  const std::wstring programPath = job.targetFolder + L"\\" + archive.GetEntryName(setupEntry);

  const std::wstring valuePath = DeleteUnpackedValuePath();
  if (job.deleteAfterInstall)
    SetRegistryString(environment.runOnceRoot, valuePath, DeleteUnpackedCommand(job.targetFolder));
  RunSetupProgram(programPath, job.targetFolder, environment);
  if (!job.deleteAfterInstall) return HandOffResult::kFilesKept;

  const DWORD start = environment.tickCount();
  for (;;) {
    if (RemoveCleanupRoot(job.cleanupRoot)) {
      DeleteRegistryValue(environment.runOnceRoot, valuePath);
      return HandOffResult::kFilesRemoved;
    }
    // Unsigned difference: correct across the tick count's wrap.
    if (environment.tickCount() - start >= kRemovalLimitMs) return HandOffResult::kRemovalGaveUp;
    environment.pause(kRemovalPauseMs);
  }
}

}  // namespace sfx
