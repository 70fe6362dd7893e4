#include "stub/stub_app.h"

#include "common/command_line.h"
#include "framework/strings.h"
#include "stub/compatibility_record.h"
#include "stub/read_me.h"
#include "stub/resource.h"
#include "stub/unpack_run.h"

namespace sfx {

bool StubApp::InitInstance() {
  state_.ownProgramPath = ProgramPathFromCommandLine(GetCommandLineW());
  // Replaced by the run once it knows the product's name.
  state_.appTitle = LoadStringResource(IDS_APP_TITLE);
  if (IsVistaOrLater()) RecordWithCompatibilityAssistant(HKEY_CURRENT_USER, state_.ownProgramPath);

  UnpackRun run(state_);
  run.Run();
  // After the setup program has run, or the user has left: the read-me's
  // viewer has had its time.
  RemoveReadMeFolder(state_, SystemReadMeEnvironment());
  return false;  // no message loop: the program ends with the run
}

}  // namespace sfx
