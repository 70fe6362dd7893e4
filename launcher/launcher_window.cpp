#include "launcher/launcher_window.h"

#include <utility>

#include "launcher/launch_wizard.h"

namespace sfx {

LauncherWindow::LauncherWindow(std::wstring launcherFolder, std::wstring extraArguments)
    : Dialog(IDD),
      launcherFolder_(std::move(launcherFolder)),
      extraArguments_(std::move(extraArguments)) {
  // Shared icon from the program's resources: never destroyed, as the
  // framework expects. The dialog sets it as big and small icon once created.
  SetIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP)));
}

bool LauncherWindow::OnInitDialog() {
  splash_.SetUp(hwnd(), nullptr, kLauncherSplash);
  LaunchWizard();
  ShowWindow(hwnd(), SW_HIDE);
  return true;
}

void LauncherWindow::LaunchWizard() {
  LaunchContext context;
  context.window = hwnd();
  context.splash = splash_.image();
  context.launcherFolder = launcherFolder_;
  context.extraArguments = extraArguments_;
  sfx::LaunchWizard(context, SystemLaunchEnvironment());
}

bool LauncherWindow::HandleMessage(UINT message, WPARAM, LPARAM, INT_PTR* result) {
  if (message != WM_ERASEBKGND) return false;
  *result = SplashWindow::AnswerEraseBackground(hwnd());
  return true;
}

}  // namespace sfx
