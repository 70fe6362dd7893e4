// Dispatching waiting messages from inside a long operation on the window
// thread, so that windows repaint and the user can cancel.
#pragma once
#include <windows.h>

namespace sfx {

// Takes every message waiting in this thread's queue, translates and
// dispatches it; messages for `dialog` and its controls go through
// IsDialogMessageW first so that Escape, Enter and Tab work. `dialog` may be
// null. Returns false when it took a WM_QUIT: the quit is posted again so
// that the enclosing message loop ends too, and the caller should wind down.
bool PumpWaitingMessages(HWND dialog);

}  // namespace sfx
