#include "stub/read_me.h"

#include <cwchar>
#include <string>

#include "common/file_layer.h"
#include "common/folder_tools.h"
#include "common/process_environment.h"
#include "common/secure_folder.h"
#include "desktop/launch.h"
#include "stub/find_open_command.h"
#include "stub/held_folder_output.h"
#include "stub/installer_handoff.h"
#include "stub/resource.h"
#include "stub/stub_messages.h"
#include "stub/unpack_folder.h"

namespace sfx {

namespace {

BOOL LaunchDefault(const wchar_t* programPath, CommandLineBuffer& arguments, STARTUPINFOW& startup,
                   bool wait) {
  return LaunchOnUserDesktop(programPath, arguments, startup, wait);
}

// Copies `text` into a 260-unit buffer; false when it does not fit.
bool Fill(wchar_t (&buffer)[kCommandLineUnits], const std::wstring& text) {
  if (text.size() >= kCommandLineUnits) return false;
  wmemcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// The run's read-me folder, created on first use. The temporary folder may
// be shared (a stub run as SYSTEM uses the system's), so a name someone else
// took first is never used: the folder is always new and closed to others.
bool EnsureReadMeFolder(StubState& state, const ReadMeEnvironment& environment) {
  if (!state.readMeFolder.empty()) return true;
  const std::wstring temp = ExpandToLongPath(UserTempFolder());
  const std::wstring security = UserOnlySecurity();
  if (temp.empty() || security.empty()) return false;
  UnpackFolder folder = CreateNewUnpackFolder(temp + L"\\" + kReadMeFolderName, security.c_str());
  if (!folder.created()) return false;
  state.readMeFolder = std::move(folder.path);
  state.readMeFolderHeld = std::move(folder.held);
  state.readMeTree = std::move(folder.cleanup);
  // Left before anything is written, so that even an abrupt end of the run
  // leaves nothing behind after the next log-on.
  state.readMeCommand = LeaveRemovalCommand(environment.cleanUp, kReadMeValuePrefix, state.readMeFolder);
  return true;
}

}  // namespace

namespace {

// Opened on the first use and kept until the process ends. A plain handle,
// not a function's static object: that would bring in the thread-safe
// initialisation's run-time support, tens of kilobytes in every package.
// Only the user-interface thread opens the read-me.
HKEY g_machineClasses = nullptr;

}  // namespace

HKEY ReadMeClassesRoot(bool elevated) {
  if (!elevated) return HKEY_CLASSES_ROOT;
  if (g_machineClasses == nullptr &&
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes", 0, KEY_READ, &g_machineClasses) !=
          ERROR_SUCCESS)
    g_machineClasses = nullptr;
  return g_machineClasses;
}

ReadMeEnvironment SystemReadMeEnvironment() {
  return {LaunchDefault, ReadMeClassesRoot(ProcessTokenFacts().elevated), SystemCleanUpEnvironment()};
}

void ShowReadMeFile(StubState& state, PackageArchive& archive, HWND) {
  if (ShowReadMeFile(state, archive, SystemReadMeEnvironment()) != ReadMeResult::kNotWritten) return;
  const EntryProblem problem = archive.FirstFailure().problem;
  if (IsDamageInPackage(problem))
    ShowStubMessage(state, IDS_DAMAGED, MB_OK | MB_ICONERROR);
  else
    ShowStubMessage(state, EntryFailureMessage(problem), MB_OK | MB_ICONERROR, {archive.GetEntryName(0)});
}

ReadMeResult ShowReadMeFile(StubState& state, PackageArchive& archive,
                            const ReadMeEnvironment& environment) {
  const std::wstring name = archive.GetEntryName(0);
  // Without a name the path would be the folder itself.
  if (name.empty() || !EnsureReadMeFolder(state, environment)) return ReadMeResult::kNotWritten;
  // The copy is created new in the held folder; an earlier press's copy goes
  // first. When a viewer still holds that one, it is opened again: it is
  // this run's own, in a folder closed to others. Nothing else is ever opened.
  EmptyHeldFolder(state.readMeFolderHeld.get());
  HeldFolderOutput output(state.readMeFolder, state.readMeFolderHeld.get());
  archive.SetOutput(output);
  const bool written = archive.ExtractEntry(0, state.readMeFolder) == kResultSuccess;
  archive.SetOutput(DiskOutput());
  if (!written && !state.readMeWritten) return ReadMeResult::kNotWritten;
  state.readMeWritten = true;
  const std::wstring readMePath = state.readMeFolder + L"\\" + name;
  if (!IsExistingFile(readMePath) || !CanRead(readMePath)) return ReadMeResult::kNotWritten;

  std::wstring program = readMePath;
  std::wstring arguments;
  wchar_t programBuffer[kCommandLineUnits];
  CommandLineBuffer argumentBuffer;
  // A program or arguments too long for the start's buffers are not cut
  // down to something else: nothing is started, as for a failed start.
  if (FindOpenCommand(&program, &arguments, environment.classesRoot) != OpenCommand::kTooLong &&
      Fill(programBuffer, program) && Fill(argumentBuffer, arguments)) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.wShowWindow = SW_SHOW;  // dwFlags stays 0: the viewer decides how to show itself
    environment.launch(programBuffer, argumentBuffer, startup, false);
  }
  return ReadMeResult::kStarted;
}

bool RemoveReadMeFolder(StubState& state, const ReadMeEnvironment& environment) {
  if (state.readMeFolder.empty()) return true;
  state.readMeFolderHeld.reset();
  // A viewer may still hold the copy: as with the unpack folder, the value
  // goes only once the folder itself is gone. Removed through its handles,
  // reopened relative to the temporary folder it was made in.
  if (!RetryUntilDone([&] { return RemoveHeldTree(state.readMeTree); }, environment.cleanUp.clock))
    return false;
  if (state.readMeCommand.written)
    RemoveRunOnceCommand(environment.cleanUp.runOnceRoot, state.readMeCommand.valueName.c_str());
  return true;
}

}  // namespace sfx
