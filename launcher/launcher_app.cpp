/*
 * Splits the command line and hands the results to the window that does the work.
 */
#include "launcher/launcher_app.h"

#include <windows.h>
#include <shellapi.h>

#include "common/file_layer.h"
#include "common/unique_handle.h"
#include "launcher/command_arguments.h"
#include "launcher/launcher_window.h"

namespace sfx {

bool LauncherApp::InitInstance() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return false;
  // Pointers and strings share one block, so this single owner releases both, after `window` is
  // gone.
  UniqueLocalMemory argvBlock(reinterpret_cast<HLOCAL>(argv));

  // With a count of 0 the empty text makes LauncherFolderFrom use the module path.
  LauncherWindow window(LauncherFolderFrom(count > 0 ? argv[0] : L"", OwnModulePath()),
                        QuoteExtraArguments(argv, count));
  window.CreateModeless();  // runs the flow before it returns
  return false;
}

}  // namespace sfx
