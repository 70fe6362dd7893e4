// Programs run as child processes by the window tests, and what the tests use
// to find and drive their windows from outside, as a user would: windows are
// found by process, texts read with WM_GETTEXT, buttons posted.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"

namespace sfx::test {

// A started program. The destructor ends it if it is still running, so a
// failed test leaves no process behind.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Starts `exePath` with the command line `"exePath" arguments`, this
  // process's environment and current folder; it shares this process's
  // user-interface language. False when it cannot be started.
  bool Start(const std::wstring& exePath, const std::wstring& arguments = {});
  bool HasEnded() const { return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }
  DWORD id() const { return id_; }
  HANDLE handle() const { return process_.get(); }
  // True when the process has ended within `timeoutMs`.
  bool WaitForExit(DWORD timeoutMs);
  // The same, with the exit code in `*exitCode` when it has ended.
  bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);
  // The exit code of an ended process; STILL_ACTIVE while it runs.
  DWORD ExitCode() const;

 private:
  UniqueKernelHandle process_;
  DWORD id_ = 0;
};

// Visible "#32770" top-level windows of process `processId`; hidden ones
// too with `includeHidden`.
std::vector<HWND> DialogWindowsOf(DWORD processId, bool includeHidden = false);

// Polls `find` until it gives a window or `timeoutMs` has passed.
template <typename Find>
HWND WaitForWindow(Find find, DWORD timeoutMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(20))
    if (HWND found = find()) return found;
  return nullptr;
}

// WM_GETTEXT across processes ("<no answer>" when the window does not answer).
std::wstring WindowText(HWND window);
// The text of a message box (its static text of id 0xFFFF).
inline std::wstring MessageBoxText(HWND box) { return WindowText(GetDlgItem(box, 0xFFFF)); }
// Posts the click of button `id` of a dialog or a message box.
void PressButton(HWND dialog, int id);

}  // namespace sfx::test
