// The splash look of a borderless popup dialog: a layered window in which
// black is see-through (and lets clicks through), the size of the splash
// image, centred on the primary screen, animated by the image's own thread.
// sfxstub's splash dialog and wizstart's main window both hold one; the
// dialog itself is the program's.
#pragma once
#include <windows.h>

#include <memory>

#include "desktop/animated_image.h"
#include "desktop/gdiplus_session.h"

namespace sfx {

// Moves `window` so that it is centred on the primary screen, keeping its
// size; a window larger than the screen gets a negative position (the halves
// are rounded toward zero).
void CenterOnScreen(HWND window);

// Where a splash image is stored among a program's resources.
struct ImageResource {
  const wchar_t* type;
  const wchar_t* name;
};

class SplashWindow {
 public:
  SplashWindow() = default;
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  // The set-up for the dialog's initialisation, after the framework's own:
  // centres `window` and makes it layered with black as colour key; then,
  // when `resources` (null: the program file) holds the GIF `image`, loads
  // it, sizes the window to it, centres it again, starts the animation at the
  // top left corner and shows and redraws the window. GDI+ is loaded and
  // started here, only for a window that has the image. Without the image, or
  // without GDI+, the window is hidden and image() stays null.
  // `gdiplusDll` names the DLL to load from the system folder (tests).
  void SetUp(HWND window, HMODULE resources, ImageResource image,
             const wchar_t* gdiplusDll = GdiplusSession::kDllName);

  // The splash image; null without one. Owned here with the GDI+ session it
  // draws through: destroying the SplashWindow ends the animation, then GDI+
  // (the programs may simply keep it until the process ends).
  AnimatedImage* image() const { return image_.get(); }

  // A splash dialog answers WM_ERASEBKGND with 0 and erases nothing, so that
  // the animation's pixels stay. For use in a dialog procedure: stores the 0
  // as the message result and returns TRUE (handled), which keeps the default
  // dialog handling from erasing.
  static INT_PTR AnswerEraseBackground(HWND dialog);

 private:
  // Declared first: it ends after the image.
  std::unique_ptr<GdiplusSession> gdiplus_;
  std::unique_ptr<AnimatedImage> image_;
};

}  // namespace sfx
