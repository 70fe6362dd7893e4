// Runs sfxbuild as a child process and drives its windows from outside, as a
// user would: the windows are found by process, texts are read with
// WM_GETTEXT, and buttons and keys are posted.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace sfx::test {

// A started sfxbuild. The destructor ends it if it is still running, so a
// failed test leaves no process behind.
class BuilderProcess {
 public:
  // Starts `exePath` with this process's environment. False when it cannot
  // be started.
  bool Start(const std::wstring& exePath);
  ~BuilderProcess();

  DWORD id() const { return id_; }
  // Waits up to `timeoutMs`; true and `*exitCode` when the process has ended.
  bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// Visible "#32770" top-level windows of process `processId`.
std::vector<HWND> DialogWindowsOf(DWORD processId);
// A message box is a "#32770" window with a static text of id 0xFFFF.
std::vector<HWND> MessageBoxesOf(DWORD processId);

// Polls until `find` returns a window or `timeoutMs` has passed.
template <typename Find>
HWND WaitForWindow(Find find, DWORD timeoutMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(20)) {
    if (HWND found = find()) return found;
  }
  return nullptr;
}
HWND WaitForBuildDialog(DWORD processId, DWORD timeoutMs);
HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs);

// The text of a window of another process.
std::wstring WindowText(HWND window);
// The message text of a message box.
std::wstring MessageBoxText(HWND box);
// Presses button `id` (IDOK, IDYES, IDNO) of a message box.
void PressButton(HWND box, int id);

}  // namespace sfx::test
