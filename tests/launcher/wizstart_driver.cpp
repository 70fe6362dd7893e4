/*
 * Starts wizstart with settings its children inherit, finds its message box from outside and ends
 * the programs it leaves running. Start puts the options into this process's environment for the
 * length of the call; WaitForMessageBox then polls the top-level windows for one owned by the
 * process id that Start set. When the object goes while wizstart still runs, the children are
 * ended before the process itself, since the destructor body runs before process_ is destroyed.
 */
#include "tests/launcher/wizstart_driver.h"

#include <tlhelp32.h>

#include <cwchar>
#include <utility>
#include <vector>

#include "tests/support/environment_override.h"

namespace sfx::test {

namespace {

// Sets variables of this process for the children it starts next, and puts
// the old values back when it goes.
bool IsMessageBox(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  // Ordinary dialogs share the class #32770; the control 0xFFFF, which holds a message box's text,
  // tells the box from them.
  return wcscmp(name, L"#32770") == 0 && IsWindowVisible(window) && GetDlgItem(window, 0xFFFF);
}

struct BoxSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<BoxSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsMessageBox(window)) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

bool WizstartProcess::Start(const std::wstring& exePath, const WizstartOptions& options) {
  // The child inherits these; this process gets its own back afterwards.
  EnvironmentOverride locale(L"LC_ALL", options.locale.c_str());
  EnvironmentOverride record(L"SFX_RECORD_FILE", options.recordFile.c_str());
  EnvironmentOverride wait(L"SFX_RECORD_WAIT_MS", std::to_wstring(options.javaWaitMs).c_str());

  return process_.Start(exePath, options.arguments);
}

WizstartProcess::~WizstartProcess() {
  // The process itself is ended by its ChildProcess.
  if (process_.id() != 0 && !HasEnded()) EndChildren();
}

void WizstartProcess::EndChildren() const {
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID != id()) continue;
    UniqueKernelHandle child(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!child) continue;
    TerminateProcess(child.get(), 99);
    // TerminateProcess returns before the process is gone, so this waits up to 5 s for its end.
    WaitForSingleObject(child.get(), 5000);
  }
}

HWND WizstartProcess::WaitForMessageBox(DWORD timeoutMs) const {
  BoxSearch search{id(), nullptr};
  WaitUntil(
      [&] {
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr || HasEnded();
      },
      timeoutMs);
  return search.found;
}

}  // namespace sfx::test
