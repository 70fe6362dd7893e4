#include "stub/read_me.h"

#include <cwchar>
#include <string>

#include "common/cleanup.h"
#include "common/file_layer.h"
#include "common/folder_tools.h"
#include "common/process_environment.h"
#include "desktop/launch.h"
#include "stub/find_open_command.h"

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

}  // namespace

ReadMeEnvironment SystemReadMeEnvironment() {
  return {LaunchDefault, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT};
}

void ShowReadMeFile(StubState&, PackageArchive& archive, HWND) {
  ShowReadMeFile(archive, SystemReadMeEnvironment());
}

void ShowReadMeFile(PackageArchive& archive, const ReadMeEnvironment& environment) {
  const std::wstring folder = ExpandToLongPath(UserTempFolder());
  if (folder.empty()) return;
  // An earlier copy is opened if this extraction fails.
  archive.ExtractEntry(0, folder);
  const std::wstring name = archive.GetEntryName(0);
  // Without a name the path would be the temporary folder itself, and the
  // RunOnce command would empty it.
  if (name.empty()) return;
  std::wstring readMePath = folder;
  if (readMePath.back() != L'\\') readMePath += L'\\';
  readMePath += name;
  if (!IsExistingFile(readMePath) || !CanRead(readMePath)) return;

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
  SetRunOnceCommand(environment.runOnceRoot, L"DeleteReadMe", L"cmd.exe /C del \"" + readMePath + L"\"");
}

}  // namespace sfx
