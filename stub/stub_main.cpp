// sfxstub: unpacks the package appended to its own file and starts the
// package's setup program.
#include <windows.h>

#include "stub/stub_app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  sfx::StubApp app;
  return app.Run();
}
