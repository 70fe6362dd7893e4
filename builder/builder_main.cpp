// sfxbuild: builds a self-extracting package from the list file beside it.
#include <windows.h>

#include "common/dll_search.h"
#include "builder/builder_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  sfx::RestrictDllSearchToSystem();  // first: every later load by name searches System32 only
  sfx::BuilderApp app;
  return app.Run();
}
