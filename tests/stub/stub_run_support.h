// Packages made from the built sfxstub.exe, and what the tests that run them
// as child processes look for in their windows.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace sfx::test {

// A path CMake gives as a host path, as a Windows path (drive Z: under Wine).
std::wstring HostPath(const char* path);

struct StubPackage {
  std::vector<RawEntry> entries;
  bool splash = false;          // the demo splash GIF stored as "GIF"/"ARCHIVE"
  bool changeStubByte = false;  // one byte of the DOS stub text changed
  size_t cutBytes = 0;          // bytes cut off the end of the archive
};

// Writes the package to `path` and keeps Wine from waiting for a window
// manager on its windows.
void WriteStubPackage(const std::wstring& path, const StubPackage& package);

// The recorder program's bytes: a setup program that writes down how it was
// started (tools/recorder).
std::string RecorderImage();

// The user's temporary folder in its long form, as the stub proposes it.
std::wstring LongTempFolder();

// A started package. The destructor ends it if it is still running, so a
// failed test leaves no process behind.
class StubProcess {
 public:
  StubProcess() = default;
  StubProcess(const StubProcess&) = delete;
  StubProcess& operator=(const StubProcess&) = delete;
  ~StubProcess();

  // Starts `exePath` with this process's environment; it shares this
  // process's user-interface language. False when it cannot be started.
  bool Start(const std::wstring& exePath);
  DWORD id() const { return id_; }
  // True when the process has ended within `timeoutMs`.
  bool WaitForExit(DWORD timeoutMs);
  // The exit code of an ended process; STILL_ACTIVE while it runs.
  DWORD ExitCode() const;

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// Visible "#32770" top-level windows of a process.
std::vector<HWND> DialogWindowsOf(DWORD processId);
// A message box: a dialog with the static text 0xFFFF.
HWND FindMessageBox(DWORD processId);
// The unpack dialog: a dialog with the folder field 1005.
HWND FindUnpackDialog(DWORD processId);

// Polls `find` until it gives a window or `timeoutMs` has passed.
template <typename Find>
HWND WaitForWindow(Find find, DWORD timeoutMs) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(20))
    if (HWND found = find()) return found;
  return nullptr;
}

// WM_GETTEXT and WM_SETTEXT across processes.
std::wstring WindowText(HWND window);
void SetText(HWND window, const std::wstring& text);
// Posts the click of button `id` (a dialog's or a message box's).
void PressButton(HWND dialog, int id);

}  // namespace sfx::test
