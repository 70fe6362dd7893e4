// The splash window of the package check (dialog 137): a borderless popup
// that shows the package's splash animation, centred on the screen, with
// black see-through. Created modeless without an owner, shown by its own
// set-up, hidden when the check is over and left to the end of the program.
#pragma once
#include <windows.h>

#include "desktop/splash_window.h"
#include "framework/dialog.h"

namespace sfx {

class SplashDialog : public Dialog {
 public:
  SplashDialog();

  // Whether this program file carries the splash image.
  static bool ProgramHasSplash();

 protected:
  bool OnInitDialog() override;
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

 private:
  SplashWindow splash_;  // loads GDI+ itself, only when the image is there
};

}  // namespace sfx
