// Dialogs made from templates. One static dialog procedure finds the object
// through the window's DWLP_USER slot (stored at WM_INITDIALOG) and routes the
// messages to the virtual On... handlers of a class derived per template.
// Handlers run on the thread that created the dialog.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

class Control;

class Dialog {
 public:
  // A template from this program's resources.
  explicit Dialog(int templateId);
  // A template built in memory; it must stay valid while the window is created.
  explicit Dialog(const DLGTEMPLATE* dialogTemplate);
  // A modeless window still open is destroyed here, as a safety net: the
  // derived class is gone by then, so its OnDestroy does not run (end it with
  // EndDialog first). A modal window is already gone when DoModal returns.
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally; returns the value given to EndDialog, or -1 when
  // the window cannot be created.
  INT_PTR DoModal(HWND parent = nullptr);
  // Creates the dialog modeless; the template's WS_VISIBLE decides whether it
  // shows at once. The caller's message loop should pass messages through
  // IsDialogMessageW (see PumpWaitingMessages). False when creation fails.
  bool CreateModeless(HWND parent = nullptr);
  // Ends a modal dialog with `result` (DoModal returns it once the handler
  // that called this has returned), or destroys a modeless one. Dialog's
  // thread only.
  void EndDialog(INT_PTR result);
  // EndDialog requested from any thread: carried out by the dialog's thread
  // when it next dispatches messages.
  void PostEndDialog(INT_PTR result);

  HWND hwnd() const { return hwnd_; }
  bool IsModal() const { return modal_; }
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
  void SetItemText(int id, const std::wstring& text) { SetDlgItemTextW(hwnd_, id, text.c_str()); }
  void SetCaption(const std::wstring& text) { SetWindowTextW(hwnd_, text.c_str()); }
  // Routes the messages of control `id` through `control` (subclassing).
  bool BindItem(int id, Control& control);
  // The icon of the window frame, the minimised window and dragging. Not
  // owned: pass a shared icon (LoadIconW) or one that outlives the window.
  // Call before or after the window exists.
  void SetIcon(HICON icon);

 protected:
  // WM_INITDIALOG. Return true to let the system set the focus.
  virtual bool OnInitDialog() { return true; }
  // WM_COMMAND. Return true when handled. The default routes IDOK and IDCANCEL
  // (Enter, Escape, the close box) to OnOk and OnCancel.
  virtual bool OnCommand(int id, int code, HWND control);
  virtual void OnOk() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // WM_PAINT. Overrides call PaintDefault() (or paint with BeginPaint/EndPaint
  // themselves).
  virtual void OnPaint() { PaintDefault(); }
  // WM_DESTROY, while the controls still exist.
  virtual void OnDestroy() {}
  // Every message the handlers above do not take. Return true when handled
  // and put the dialog procedure's return value into *result: TRUE for most
  // messages (their own result then goes through SetMessageResult), the
  // result itself for WM_CTLCOLOR*, WM_QUERYDRAGICON and the like.
  virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result);

  // Validates the update region; when minimised, draws the icon centred.
  void PaintDefault();
  void SetMessageResult(LRESULT value) { SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, value); }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  static UINT EndRequestMessage();

  int templateId_ = 0;
  const DLGTEMPLATE* template_ = nullptr;
  HWND hwnd_ = nullptr;
  bool modal_ = false;
  HICON icon_ = nullptr;
};

}  // namespace sfx
