#include "stub/stub_app.h"

#include <memory>
#include <utility>

#include "common/byte_source.h"
#include "common/command_line.h"
#include "common/file_layer.h"
#include "framework/strings.h"
#include "stub/compatibility_record.h"
#include "stub/own_image_file.h"
#include "stub/read_me.h"
#include "stub/resource.h"
#include "stub/stub_messages.h"
#include "stub/unpack_run.h"

namespace sfx {

bool StubApp::InitInstance() {
  // First of all: the package is read only through this handle.
  std::unique_ptr<FileSource> package = FileSource::Adopt(
      OpenOwnImageFile(OwnModulePath(), GetModuleHandleW(nullptr), SystemImageFileProbe()));
  state_.ownProgramPath = ProgramPathFromCommandLine(GetCommandLineW());
  if (!package) {
    ShowStubMessage(state_, IDS_DAMAGED, MB_OK);  // as for a damaged package: no title
    return false;
  }
  // Replaced by the run once it knows the product's name.
  state_.appTitle = LoadStringResource(IDS_APP_TITLE);
  if (IsVistaOrLater()) RecordWithCompatibilityAssistant(HKEY_CURRENT_USER, state_.ownProgramPath);

  UnpackRun run(state_, std::move(package));
  run.Run();
  // After the setup program has run, or the user has left: the read-me's
  // viewer has had its time.
  RemoveReadMeFolder(state_, SystemReadMeEnvironment());
  return false;  // no message loop: the program ends with the run
}

}  // namespace sfx
