#include "tests/launcher/wizstart_driver.h"

#include <tlhelp32.h>

#include <cwchar>
#include <utility>
#include <vector>

namespace sfx::test {

namespace {

// Sets variables of this process for the children it starts next, and puts
// the old values back when it goes.
class ChildVariables {
 public:
  void Set(const wchar_t* name, const std::wstring& value) {
    wchar_t old[1024];
    const DWORD length = GetEnvironmentVariableW(name, old, 1024);
    saved_.emplace_back(name, length > 0 && length < 1024 ? std::wstring(old, length) : std::wstring());
    hadValue_.push_back(length > 0 && length < 1024);
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ChildVariables() {
    for (size_t i = 0; i < saved_.size(); ++i)
      SetEnvironmentVariableW(saved_[i].first.c_str(), hadValue_[i] ? saved_[i].second.c_str() : nullptr);
  }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> saved_;
  std::vector<bool> hadValue_;
};

bool IsMessageBox(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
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
  ChildVariables variables;
  variables.Set(L"LC_ALL", options.locale);
  variables.Set(L"SFX_RECORD_FILE", options.recordFile);
  variables.Set(L"SFX_RECORD_WAIT_MS", std::to_wstring(options.javaWaitMs));

  std::wstring commandLine = L"\"" + exePath + L"\"";
  if (!options.arguments.empty()) commandLine += L" " + options.arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(exePath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info))
    return false;
  CloseHandle(info.hThread);
  process_.reset(info.hProcess);
  id_ = info.dwProcessId;
  return true;
}

WizstartProcess::~WizstartProcess() {
  if (!process_ || HasEnded()) return;
  EndChildren();
  TerminateProcess(process_.get(), 99);
  WaitForSingleObject(process_.get(), 5000);
}

void WizstartProcess::EndChildren() const {
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID != id_) continue;
    UniqueKernelHandle child(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (!child) continue;
    TerminateProcess(child.get(), 99);
    WaitForSingleObject(child.get(), 5000);
  }
}

bool WizstartProcess::HasEnded() const {
  return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
}

bool WizstartProcess::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
  if (!process_ || WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return false;
  return GetExitCodeProcess(process_.get(), exitCode) != 0;
}

HWND WizstartProcess::WaitForMessageBox(DWORD timeoutMs) const {
  BoxSearch search{id_, nullptr};
  WaitUntil(
      [&] {
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr || HasEnded();
      },
      timeoutMs);
  return search.found;
}

std::wstring WindowText(HWND window) {
  wchar_t text[2048] = {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 5000, &length))
    return L"<no answer>";
  return std::wstring(text, length);
}

std::wstring MessageBoxText(HWND box) { return WindowText(GetDlgItem(box, 0xFFFF)); }

void PressOk(HWND box) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

}  // namespace sfx::test
