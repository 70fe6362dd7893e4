// sfxstub: unpacks the package appended to its own file and starts the
// package's setup program.
#include <windows.h>

#include "common/dll_search.h"
#include "stub/stub_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  sfx::RestrictDllSearchToSystem();  // first: every later load by name searches System32 only
  sfx::StubApp app;
  return app.Run();
}
