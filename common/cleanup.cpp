/*
 * Removes a folder with repeated attempts against a replaceable clock, and builds, writes and
 * withdraws the RunOnce command that would remove it later. RemoveFolderWithRetries checks the
 * path before its first attempt, while RemoveFolderCommand touches nothing on disk or in the
 * registry and only returns text. An empty text means no command fits the folder, so a caller must
 * test for it before SetRunOnceCommand.
 */
#include "common/cleanup.h"

#include "common/folder_tools.h"
#include "common/registry.h"

namespace sfx {

const wchar_t kRunOnceKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

namespace {

// Wrapped because the Win32 functions are WINAPI, a different function type from RetryClock's
// plain pointers in 32-bit builds.
DWORD SystemTickCount() { return GetTickCount(); }
void SystemPause(DWORD milliseconds) { Sleep(milliseconds); }

std::wstring RunOnceValuePath(const wchar_t* valueName) {
  return std::wstring(kRunOnceKeyPath) + L"\\" + valueName;
}

}  // namespace

RetryClock SystemRetryClock() { return {SystemTickCount, SystemPause}; }

bool IsFullFolderPath(const std::wstring& folder) {
  // "C:\" has 3 characters and is refused; "C:\x" has 4 and passes.
  const bool onDrive = folder.size() > 3 && folder[1] == L':' && folder[2] == L'\\';
  const bool onShare = folder.size() > 2 && folder.compare(0, 2, L"\\\\") == 0;
  return onDrive || onShare;
}

bool RetryUntilDone(const std::function<bool()>& attempt, const RetryClock& clock) {
  const DWORD start = clock.tickCount();
  for (;;) {
    // The attempt comes before the time check, so at least one is made however slow it is.
    if (attempt()) return true;
    // Unsigned difference: correct across the tick count's wrap.
    if (clock.tickCount() - start >= kRemovalLimitMs) return false;
    clock.pause(kRemovalPauseMs);
  }
}

bool RemoveFolderWithRetries(const std::wstring& folder, const RetryClock& clock) {
  if (!IsFullFolderPath(folder)) return false;
  // Gone is what counts: an emptied folder that some process still has
  // open stays, and the RunOnce command must then stay as well.
  return RetryUntilDone([&] { return RemoveTree(folder); }, clock);
}

std::wstring RemoveFolderCommand(const std::wstring& folder) {
  const auto usable = [](const std::wstring& path) {
    // The fixed text takes 23 characters, which leaves 237 for the path within the limit of 260.
    const std::wstring command = L"cmd.exe /C  RD /S /Q \"" + path + L"\"";
    const bool safe = !path.empty() && path.find(L'%') == std::wstring::npos &&
                      command.size() <= kRunOnceCommandLimit;
    return safe ? command : std::wstring();
  };
  std::wstring command = usable(folder);
  if (!command.empty()) return command;
  wchar_t shortForm[MAX_PATH];
  const DWORD length = GetShortPathNameW(folder.c_str(), shortForm, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, and the buffer then holds no path.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return usable(std::wstring(shortForm, length));
}

void SetRunOnceCommand(HKEY root, const wchar_t* valueName, const std::wstring& command) {
  SetRegistryString(root, RunOnceValuePath(valueName), command);
}

void RemoveRunOnceCommand(HKEY root, const wchar_t* valueName) {
  DeleteRegistryValue(root, RunOnceValuePath(valueName));
}

}  // namespace sfx
