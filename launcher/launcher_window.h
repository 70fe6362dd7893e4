// wizstart's one window (dialog 102): a borderless popup that becomes the
// layered splash window, and whose initialisation runs the whole launcher
// flow before its creation returns. No message loop ever runs for it.
#pragma once
#include <string>

#include "desktop/splash_window.h"
#include "framework/dialog.h"
#include "launcher/resource.h"

namespace sfx {

// wizstart's own splash GIF (ARCHIVE GIF in wizstart.rc), shown by its window
// and written out beside the wizard's archive for the wizard's own splash.
constexpr ImageResource kLauncherSplash{L"GIF", L"ARCHIVE"};

}  // namespace sfx

namespace sfx {

class LauncherWindow : public Dialog {
 public:
  enum { IDD = IDD_LAUNCHER };

  // `launcherFolder` and `extraArguments` as the command line gave them
  // (command_arguments.h). Loads icon 128; creates no window yet.
  LauncherWindow(std::wstring launcherFolder, std::wstring extraArguments);

  // The main flow (launch_wizard.h), with this window as the splash and the
  // owner of the messages. Called once, from the initialisation.
  void LaunchWizard();

 protected:
  // Sets up the splash, runs LaunchWizard, hides the window.
  bool OnInitDialog() override;
  // Enter and Escape reaching the window while a message box is up must not
  // destroy it in the middle of the flow.
  void OnOk() override {}
  void OnCancel() override {}
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

 private:
  std::wstring launcherFolder_;
  std::wstring extraArguments_;
  SplashWindow splash_;  // its image lives until the window object goes
};

}  // namespace sfx
