#include "stub/splash_dialog.h"

#include "engine/entry_names.h"
#include "stub/resource.h"

namespace sfx {

namespace {

// Where a package keeps its splash.
constexpr ImageResource kPackageSplash{kSplashResourceType, kSplashResourceName};

}  // namespace

SplashDialog::SplashDialog() : Dialog(IDD_SPLASH) {}

bool SplashDialog::ProgramHasSplash() {
  return FindResourceW(nullptr, kPackageSplash.name, kPackageSplash.type) != nullptr;
}

bool SplashDialog::OnInitDialog() {
  splash_.SetUp(hwnd(), nullptr, kPackageSplash);
  return true;
}

bool SplashDialog::HandleMessage(UINT message, WPARAM, LPARAM, INT_PTR* result) {
  // The animation draws straight onto the window; erasing would wipe it.
  if (message != WM_ERASEBKGND) return false;
  *result = SplashWindow::AnswerEraseBackground(hwnd());
  return true;
}

}  // namespace sfx
