#include "framework/control.h"

#include <commctrl.h>

namespace sfx {

namespace {
// One subclass id for every Control: an object is bound to one window at a
// time, and the reference data tells the objects apart.
constexpr UINT_PTR kSubclassId = 0x5346;
}  // namespace

bool Control::Attach(HWND control) {
  if (!control || hwnd_) return false;
  if (!SetWindowSubclass(control, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
    return false;
  hwnd_ = control;
  return true;
}

void Control::Detach() {
  if (!hwnd_) return;
  RemoveWindowSubclass(hwnd_, SubclassProc, kSubclassId);
  hwnd_ = nullptr;
}

LRESULT Control::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefSubclassProc(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Control::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR reference) {
  auto* self = reinterpret_cast<Control*>(reference);
  if (message == WM_NCDESTROY) {
    LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    self->Detach();
    return result;
  }
  return self->WindowProc(message, wParam, lParam);
}

}  // namespace sfx
