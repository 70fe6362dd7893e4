/*
 * Runs the program's one dialog modally and turns its end, or its failure to open, into the exit
 * code.
 */
#include "builder/builder_app.h"

#include <windows.h>

#include "builder/build_dialog.h"
#include "common/command_line.h"
#include "engine/list_file.h"

namespace sfx {

bool BuilderApp::InitInstance() {
  BuildDialog dialog(DeriveBuilderPaths(ProgramPathFromCommandLine(GetCommandLineW())));
  SetExitCode(dialog.DoModal(nullptr) == -1 ? kExitNoWindow : dialog.Outcome());
  return false;
}

}  // namespace sfx
