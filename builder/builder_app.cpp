#include "builder/builder_app.h"

#include <windows.h>

#include "builder/build_dialog.h"
#include "builder/list_file.h"
#include "common/text.h"

namespace sfx {

bool BuilderApp::InitInstance() {
  BuildDialog dialog(DeriveBuilderPaths(ProgramPathFromCommandLine(GetCommandLineW())));
  SetExitCode(dialog.DoModal(nullptr) == -1 ? kExitNoWindow : dialog.Outcome());
  return false;
}

}  // namespace sfx
