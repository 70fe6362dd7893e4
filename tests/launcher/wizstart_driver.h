// Runs wizstart as a child process as sfxstub would, and watches it from
// outside: its message boxes are found by process and read with WM_GETTEXT,
// and the fake javaw.exe (the recorder) writes down how it was started.
#pragma once
#include <windows.h>

#include <map>
#include <string>

#include "common/unique_handle.h"
#include "tests/recorder_record.h"

namespace sfx::test {

struct WizstartOptions {
  std::wstring arguments;            // after the quoted program path
  std::wstring recordFile;           // where the fake javaw.exe writes its record
  DWORD javaWaitMs = 0;              // how long the fake javaw.exe runs
  std::wstring locale = L"en_US.UTF-8";  // Wine's user interface language
};

// A started wizstart. The destructor ends it, and the programs it started,
// if they are still running, so that a failed test leaves no process behind.
class WizstartProcess {
 public:
  WizstartProcess() = default;
  WizstartProcess(const WizstartProcess&) = delete;
  WizstartProcess& operator=(const WizstartProcess&) = delete;
  ~WizstartProcess();

  // Starts `exePath` with the command line `"exePath" arguments`.
  bool Start(const std::wstring& exePath, const WizstartOptions& options);
  DWORD id() const { return id_; }
  bool HasEnded() const;
  // True with the exit code once the process has ended within `timeoutMs`.
  bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);
  // The first message box of the process; null when none appears within
  // `timeoutMs` or the process ends first.
  HWND WaitForMessageBox(DWORD timeoutMs) const;

 private:
  void EndChildren() const;
  UniqueKernelHandle process_;
  DWORD id_ = 0;
};

// Calls `done` every 20 ms until it returns true or `timeoutMs` has passed.
template <typename Done>
bool WaitUntil(Done done, DWORD timeoutMs) {
  for (const DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(20)) {
    if (done()) return true;
  }
  return done();
}

std::wstring WindowText(HWND window);       // of a window of another process
std::wstring MessageBoxText(HWND box);      // the static text of id 0xFFFF
void PressOk(HWND box);

}  // namespace sfx::test
