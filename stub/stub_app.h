// sfxstub's program object: learns its own path and switches, records itself
// with the compatibility assistant on Vista and later, and runs the package
// (stub/unpack_run.h). The program ends with that run, with its exit code.
#pragma once
#include <windows.h>

#include "framework/application.h"
#include "stub/stub_state.h"

namespace sfx {

class StubApp : public Application {
 protected:
  bool InitInstance() override;

 private:
  // Logs and sets the program's exit code (run_outcome.h).
  void EndRun(DWORD exitCode);

  StubState state_;
};

}  // namespace sfx
