/*
 * Sets up the common controls, calls InitInstance and, if that returns true, pumps messages until
 * GetMessageW returns 0 (WM_QUIT) or -1 (failure).
 */
#include "framework/application.h"

#include <windows.h>
#include <commctrl.h>

namespace sfx {

int Application::Run() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (!InitInstance()) return exitCode_;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : exitCode_;
}

}  // namespace sfx
