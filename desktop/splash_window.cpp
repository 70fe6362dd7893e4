/*
 * Centres the dialog and makes it layered, then either fits it to the loaded image and shows it,
 * or hides it. The GDI+ session must start before the image is loaded, because loading uses its
 * API.
 */
#include "desktop/splash_window.h"

namespace sfx {

void CenterOnScreen(HWND window) {
  RECT r = {};
  // Example: on a 1920 wide screen, a window from 100 to 500 gets x = (1920 + 100 - 500) / 2 =
  // 760.
  GetWindowRect(window, &r);
  // Signed halves, rounded toward zero, as C++ integer division does.
  const int x = (GetSystemMetrics(SM_CXSCREEN) + r.left - r.right) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) + r.top - r.bottom) / 2;
  MoveWindow(window, x, y, r.right - r.left, r.bottom - r.top, TRUE);
}

void SplashWindow::SetUp(HWND window, HMODULE resources, ImageResource image,
                         const wchar_t* gdiplusDll) {
  CenterOnScreen(window);
  // The layered style must be set first, or the colour key call fails.
  SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
  SetLayeredWindowAttributes(window, RGB(0, 0, 0), 0, LWA_COLORKEY);

  if (FindResourceW(resources, image.name, image.type) != nullptr) {
    if (!gdiplus_) gdiplus_ = std::make_unique<GdiplusSession>(gdiplusDll);
    if (gdiplus_->started()) {
      image_ = AnimatedImage::LoadFromResource(*gdiplus_->api(), resources, image.type, image.name);
    }
  }
  if (!image_) {
    ShowWindow(window, SW_HIDE);
    return;
  }
  MoveWindow(window, 0, 0, static_cast<int>(image_->width()), static_cast<int>(image_->height()), TRUE);
  // The resize put the window at 0, 0.
  CenterOnScreen(window);
  image_->StartAnimation(window, 0, 0);
  ShowWindow(window, SW_SHOW);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

INT_PTR SplashWindow::AnswerEraseBackground(HWND dialog) {
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
  return TRUE;
}

}  // namespace sfx
