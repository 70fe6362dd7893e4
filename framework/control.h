// A dialog's control bound to a C++ object by subclassing: the control's
// messages reach WindowProc first, which passes on what it does not handle.
// Attach, Detach and the destructor run on the control's thread.
#pragma once
#include <windows.h>

namespace sfx {

class Control {
 public:
  Control() = default;
  virtual ~Control() { Detach(); }
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // False when `control` is null, already bound, or cannot be subclassed.
  bool Attach(HWND control);
  // Gives the control its own window procedure back (also done by itself
  // when the window is destroyed).
  void Detach();
  HWND hwnd() const { return hwnd_; }

 protected:
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefaultProc(message, wParam, lParam);
  }
  // The control's own handling of a message.
  LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
  HWND hwnd_ = nullptr;
};

}  // namespace sfx
