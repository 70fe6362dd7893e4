/*
 * Starts a program, follows it to its end and works its windows from outside. The process handle
 * is kept, so the exit code can still be read after the end, and a process still running is ended
 * with its object. Windows are found by process id and then read or pressed through messages.
 */
#include "tests/support/child_process.h"

#include <cstdio>
#include <cwchar>

namespace sfx::test {

bool ChildProcess::Start(const std::wstring& exePath, const std::wstring& arguments) {
  std::wstring commandLine = L"\"" + exePath + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // Under Wine a start very rarely fails on a loaded machine with nothing
  // wrong in the program or its path; a second try tells that apart from a
  // real fault, which fails every time and is reported with its error code.
  for (int attempt = 1;; ++attempt) {
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    if (CreateProcessW(exePath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &info))
      break;
    const DWORD error = GetLastError();
    fprintf(stderr, "starting %ls failed (attempt %d, error %lu)\n", exePath.c_str(), attempt,
            static_cast<unsigned long>(error));
    // A missing file or path is not tried again; other errors get three tries, with at most two
    // pauses, 1 second in all.
    if (attempt == 3 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    Sleep(500);
  }
  CloseHandle(info.hThread);
  process_.reset(info.hProcess);
  id_ = info.dwProcessId;
  return true;
}

ChildProcess::~ChildProcess() {
  if (process_ && !HasEnded()) {
    TerminateProcess(process_.get(), 99);
    // TerminateProcess returns before the process is gone; the wait lets it release its files.
    WaitForSingleObject(process_.get(), 5000);
  }
}

bool ChildProcess::WaitForExit(DWORD timeoutMs) {
  return process_ && WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0;
}

bool ChildProcess::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
  // On a timeout `exitCode` is left untouched.
  if (!WaitForExit(timeoutMs)) return false;
  *exitCode = ExitCode();
  return true;
}

DWORD ChildProcess::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  if (process_) GetExitCodeProcess(process_.get(), &code);
  return code;
}

std::vector<HWND> DialogWindowsOf(DWORD processId, bool includeHidden) {
  struct Search {
    DWORD processId;
    bool includeHidden;
    std::vector<HWND> found;
  } search{processId, includeHidden, {}};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        // #32770 is the system's dialog class, which message boxes use too.
        if (owner == search->processId && (search->includeHidden || IsWindowVisible(window)) &&
            wcscmp(name, L"#32770") == 0)
          search->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring WindowText(HWND window) {
  wchar_t text[2048] = {};
  DWORD_PTR length = 0;
  // A hung window costs at most 5 seconds instead of blocking the test.
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, 5000, &length))
    return L"<no answer>";
  return std::wstring(text, length);
}

void PressButton(HWND dialog, int id) {
  // Posted, not sent, so the caller does not wait for the handler and must watch for the effect
  // itself.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace sfx::test
