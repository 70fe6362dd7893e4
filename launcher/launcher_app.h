// wizstart's program object. Its start-up does the whole work: the command
// line split, the main window created (whose initialisation runs the
// launcher flow), everything released again. No message loop runs, and the
// exit code is 0 on every way out, also after a message; Java's own exit code
// is not passed on.
#pragma once
#include "framework/application.h"

namespace sfx {

class LauncherApp : public Application {
 protected:
  // Always false: the program ends when the flow has returned.
  bool InitInstance() override;
};

}  // namespace sfx
