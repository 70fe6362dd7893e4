// Runs wizstart as a child process as sfxstub would, and watches it from
// outside: its message boxes are found by process and read with WM_GETTEXT,
// and the fake javaw.exe (the recorder) writes down how it was started.
#pragma once
#include <windows.h>

#include <map>
#include <string>

#include "common/run_name.h"
#include "common/unique_handle.h"
#include "tests/support/child_process.h"
#include "tests/support/recorder_record.h"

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
  DWORD id() const { return process_.id(); }
  // The name the run gives its RunOnce value and its write-out folders.
  std::wstring RunName() const { return RunNameOf(process_.handle()); }
  bool HasEnded() const { return process_.HasEnded(); }
  // True with the exit code once the process has ended within `timeoutMs`.
  bool WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
    return process_.WaitForExit(timeoutMs, exitCode);
  }
  // The first message box of the process; null when none appears within
  // `timeoutMs` or the process ends first.
  HWND WaitForMessageBox(DWORD timeoutMs) const;

 private:
  void EndChildren() const;
  ChildProcess process_;
};

// Calls `done` every 20 ms until it returns true or `timeoutMs` has passed.
template <typename Done>
bool WaitUntil(Done done, DWORD timeoutMs) {
  for (const DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(20)) {
    if (done()) return true;
  }
  return done();
}

inline void PressOk(HWND box) { PressButton(box, IDOK); }

}  // namespace sfx::test
