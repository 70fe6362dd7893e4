// wizstart: shows the splash, chooses a Java runtime, starts the Java
// installation wizard and waits for it, then removes what it wrote out.
#include <windows.h>

#include "common/dll_search.h"
#include "launcher/launcher_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  sfx::RestrictDllSearchToSystem();  // first: every later load by name searches System32 only
  sfx::LauncherApp app;
  return app.Run();
}
