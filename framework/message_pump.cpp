/*
 * Empties the thread's message queue without blocking.
 */
#include "framework/message_pump.h"

namespace sfx {

bool PumpWaitingMessages(HWND dialog) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    // A message that IsDialogMessageW accepts is already processed; dispatching it again would
    // deliver it twice.
    if (dialog && IsDialogMessageW(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

}  // namespace sfx
