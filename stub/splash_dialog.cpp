#include "stub/splash_dialog.h"

#include "stub/resource.h"

namespace sfx {

SplashDialog::SplashDialog() : Dialog(IDD_SPLASH) {}

bool SplashDialog::ProgramHasSplash() {
  return FindResourceW(nullptr, SplashWindow::kImageName, SplashWindow::kImageType) != nullptr;
}

bool SplashDialog::OnInitDialog() {
  splash_.SetUp(hwnd(), nullptr);
  return true;
}

bool SplashDialog::HandleMessage(UINT message, WPARAM, LPARAM, INT_PTR* result) {
  // The animation draws straight onto the window; erasing would wipe it.
  if (message != WM_ERASEBKGND) return false;
  *result = SplashWindow::AnswerEraseBackground(hwnd());
  return true;
}

}  // namespace sfx
