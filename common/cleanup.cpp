#include "common/cleanup.h"

#include "common/folder_tools.h"
#include "common/registry.h"

namespace sfx {

const wchar_t kRunOnceKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

namespace {

DWORD SystemTickCount() { return GetTickCount(); }
void SystemPause(DWORD milliseconds) { Sleep(milliseconds); }

std::wstring RunOnceValuePath(const wchar_t* valueName) {
  return std::wstring(kRunOnceKeyPath) + L"\\" + valueName;
}

}  // namespace

RetryClock SystemRetryClock() { return {SystemTickCount, SystemPause}; }

bool IsFullFolderPath(const std::wstring& folder) {
  const bool onDrive = folder.size() > 3 && folder[1] == L':' && folder[2] == L'\\';
  const bool onShare = folder.size() > 2 && folder.compare(0, 2, L"\\\\") == 0;
  return onDrive || onShare;
}

bool RemoveFolderWithRetries(const std::wstring& folder, const RetryClock& clock) {
  if (!IsFullFolderPath(folder)) return false;
  const DWORD start = clock.tickCount();
  for (;;) {
    // Gone is what counts: an emptied folder that some process still has
    // open stays, and the RunOnce command must then stay as well.
    if (RemoveTree(folder)) return true;
    // Unsigned difference: correct across the tick count's wrap.
    if (clock.tickCount() - start >= kRemovalLimitMs) return false;
    clock.pause(kRemovalPauseMs);
  }
}

std::wstring RemoveFolderCommand(const std::wstring& folder) {
  return L"cmd.exe /C  RD /S /Q \"" + folder + L"\"";
}

void SetRunOnceCommand(HKEY root, const wchar_t* valueName, const std::wstring& command) {
  SetRegistryString(root, RunOnceValuePath(valueName), command);
}

void RemoveRunOnceCommand(HKEY root, const wchar_t* valueName) {
  DeleteRegistryValue(root, RunOnceValuePath(valueName));
}

}  // namespace sfx
