// sfxbuild's program object: finds its list file from its own path and runs
// the build dialog.
#pragma once
#include "framework/application.h"

namespace sfx {

class BuilderApp : public Application {
 protected:
  // Runs the build dialog; the exit code tells build scripts how it ended
  // (builder/exit_code.h).
  bool InitInstance() override;
};

}  // namespace sfx
