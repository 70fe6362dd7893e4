/*
 * Ties a dialog window to a C++ object, for modal and modeless dialogs from a resource id or a
 * template in memory. The object's address travels as the creation parameter to WM_INITDIALOG,
 * where DialogProc stores it in DWLP_USER and sets hwnd_; later messages find the object there and
 * go through Dispatch to the handlers. WM_NCDESTROY cuts the tie, so hwnd_ is set only while the
 * window can be used. modal_ records how the dialog was opened and decides how it is closed.
 */
#include "framework/dialog.h"

#include "framework/control.h"

namespace sfx {

Dialog::Dialog(int templateId) : templateId_(templateId) {}

Dialog::Dialog(const DLGTEMPLATE* dialogTemplate) : template_(dialogTemplate) {}

Dialog::~Dialog() {
  // A window that is already gone has cleared hwnd_ in DialogProc, so it is not destroyed twice.
  if (hwnd_ && !modal_) DestroyWindow(hwnd_);
}

INT_PTR Dialog::DoModal(HWND parent) {
  modal_ = true;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  LPARAM self = reinterpret_cast<LPARAM>(this);
  if (template_) return DialogBoxIndirectParamW(instance, template_, parent, DialogProc, self);
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId_), parent, DialogProc, self);
}

bool Dialog::CreateModeless(HWND parent) {
  modal_ = false;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  LPARAM self = reinterpret_cast<LPARAM>(this);
  HWND created =
      template_ ? CreateDialogIndirectParamW(instance, template_, parent, DialogProc, self)
                : CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId_), parent, DialogProc,
                                     self);
  return created != nullptr;
}

// A modal dialog must end through the system's EndDialog, which makes DoModal return `result`; a
// modeless one is just destroyed and `result` is dropped.
void Dialog::EndDialog(INT_PTR result) {
  if (!hwnd_) return;
  if (modal_)
    ::EndDialog(hwnd_, result);
  else
    DestroyWindow(hwnd_);
}

// Returns at once; the dialog ends when its message loop reaches the posted message, whose wParam
// carries the result to Dispatch.
void Dialog::PostEndDialog(INT_PTR result) {
  if (hwnd_) PostMessageW(hwnd_, EndRequestMessage(), static_cast<WPARAM>(result), 0);
}

bool Dialog::BindItem(int id, Control& control) { return control.Attach(Item(id)); }

// Before the window exists the icon is only remembered; Dispatch calls this again at WM_INITDIALOG
// to send it.
void Dialog::SetIcon(HICON icon) {
  icon_ = icon;
  if (!hwnd_) return;
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

bool Dialog::OnCommand(int id, int, HWND) {
  if (id == IDOK) {
    OnOk();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

bool Dialog::HandleMessage(UINT, WPARAM, LPARAM, INT_PTR*) { return false; }

void Dialog::PaintDefault() {
  PAINTSTRUCT paint;
  // BeginPaint and EndPaint run even with nothing to draw: they validate the update region,
  // without which WM_PAINT would keep coming.
  HDC dc = BeginPaint(hwnd_, &paint);
  if (dc && icon_ && IsIconic(hwnd_)) {
    SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(hwnd_, &client);
    // Centres the icon, rounding up: a client width of 37 and an icon of 32 give x = 3.
    int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
  }
  EndPaint(hwnd_, &paint);
}

UINT Dialog::EndRequestMessage() {
  // A registered message cannot collide with the WM_USER/WM_APP messages of a
  // derived dialog or of the dialog manager (DM_*).
  return RegisterWindowMessageW(L"sfx.Dialog.EndRequest");
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* self;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Dialog*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->hwnd_ = hwnd;
  } else {
    self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Messages before WM_INITDIALOG (WM_SETFONT, ...) and after WM_NCDESTROY
  // get the dialog manager's default handling.
  if (!self) return FALSE;
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    self->hwnd_ = nullptr;
    return FALSE;
  }
  return self->Dispatch(message, wParam, lParam);
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (icon_) SetIcon(icon_);
      return OnInitDialog() ? TRUE : FALSE;
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE
                                                                                      : FALSE;
    case WM_PAINT:
      OnPaint();
      return TRUE;
    case WM_QUERYDRAGICON:
      if (icon_) return reinterpret_cast<INT_PTR>(icon_);
      break;
    case WM_DESTROY:
      OnDestroy();
      return FALSE;  // the dialog manager still releases what it made
    default:
      // The registered number is known only at run time, so it cannot be a case label.
      if (message == EndRequestMessage()) {
        EndDialog(static_cast<INT_PTR>(wParam));
        return TRUE;
      }
      break;
  }
  INT_PTR result = FALSE;
  return HandleMessage(message, wParam, lParam, &result) ? result : FALSE;
}

}  // namespace sfx
