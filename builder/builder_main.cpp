// sfxbuild: builds a self-extracting package from the list file beside it.
#include <windows.h>

#include "builder/builder_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  sfx::BuilderApp app;
  return app.Run();
}
