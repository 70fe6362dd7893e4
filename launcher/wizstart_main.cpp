// wizstart: shows the splash, chooses a Java runtime, starts the Java
// installation wizard and waits for it, then removes what it wrote out.
#include <windows.h>

#include "launcher/launcher_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  sfx::LauncherApp app;
  return app.Run();
}
