// Message boxes: each program passes its own caption (the builder its string
// 57344, the stub its application title, the launcher its file name).
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

// MessageBoxW owned by `owner` (may be null); `type` is the MB_* buttons and
// icon. Returns the id of the button pressed (IDOK, IDYES, ...), 0 on failure.
inline int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                          UINT type) {
  return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

}  // namespace sfx
