#include "stub/stub_app.h"

#include <memory>
#include <string>
#include <utility>

#include "common/byte_source.h"
#include "common/command_line.h"
#include "common/file_layer.h"
#include "common/text.h"
#include "framework/strings.h"
#include "stub/compatibility_record.h"
#include "stub/own_image_file.h"
#include "stub/read_me.h"
#include "stub/resource.h"
#include "stub/run_outcome.h"
#include "stub/stub_messages.h"
#include "stub/stub_switches.h"
#include "stub/unpack_run.h"

namespace sfx {

bool StubApp::InitInstance() {
  // First of all: the package is read only through this handle.
  std::unique_ptr<FileSource> package = FileSource::Adopt(
      OpenOwnImageFile(OwnModulePath(), GetModuleHandleW(nullptr), SystemImageFileProbe()));
  state_.ownProgramPath = ProgramPathFromCommandLine(GetCommandLineW());
  StubSwitches switches =
      ParseStubSwitches(TextAfterProgramPath(GetCommandLineW(), OwnModulePath()));
  state_.silent = switches.silent;
  // A log that cannot be made new is refused like any other bad switch.
  if (!switches.logFile.empty() && !state_.log.Create(switches.logFile) && switches.ok())
    switches.badSwitch = L"/LOG=" + switches.logFile;
  state_.log.Line(L"package: " + state_.ownProgramPath);
  if (!package) {
    ShowStubMessage(state_, IDS_DAMAGED, MB_OK);  // as for a damaged package: no title
    EndRun(kExitDamaged);
    return false;
  }
  // Replaced by the run once it knows the product's name.
  state_.appTitle = LoadStringResource(IDS_APP_TITLE);
  if (IsVistaOrLater()) RecordWithCompatibilityAssistant(HKEY_CURRENT_USER, state_.ownProgramPath);

  UnpackRun run(state_, std::move(package));
  const DWORD exitCode = run.Run(switches);
  // After the setup program has run, or the user has left: the read-me's
  // viewer has had its time.
  RemoveReadMeFolder(state_, SystemReadMeEnvironment());
  EndRun(exitCode);
  return false;  // no message loop: the program ends with the run
}

void StubApp::EndRun(DWORD exitCode) {
  state_.log.Line(L"exit code: " + DecimalText(exitCode));
  SetExitCode(static_cast<int>(exitCode));
}

}  // namespace sfx
