/*
 * Picks the temporary folder from two sources, the environment first and the Windows directory
 * second, and gives an empty string when neither is usable.
 */
#include "launcher/system_temp.h"

#include <windows.h>

#include "launcher/path_limit.h"

namespace sfx {

std::wstring SystemTempFolderFor(const wchar_t* systemRoot, const std::wstring& windowsFolder) {
  if (systemRoot != nullptr && systemRoot[0] != L'\0') {
    std::wstring folder = std::wstring(systemRoot) + L"\\Temp";
    // "\Temp" adds 5 characters: a root of 254 gives 259 and fits, one of 255 falls through to the
    // Windows folder.
    if (FitsPathBuffer(folder)) return folder;
  }
  if (windowsFolder.empty()) return std::wstring();
  std::wstring folder = windowsFolder + L"\\Temp";
  return FitsPathBuffer(folder) ? folder : std::wstring();
}

std::wstring SystemTempFolder() {
  wchar_t root[kPathUnits];
  const DWORD rootLength = GetEnvironmentVariableW(L"SystemRoot", root, kPathUnits);
  // A value too long for the buffer returns the size it needs, so only lengths below kPathUnits
  // mean that `root` was filled.
  const bool haveRoot = rootLength > 0 && rootLength < kPathUnits;

  wchar_t windows[kPathUnits];
  const UINT windowsLength = GetWindowsDirectoryW(windows, kPathUnits);
  const std::wstring windowsFolder =
      windowsLength > 0 && windowsLength < kPathUnits ? std::wstring(windows, windowsLength) : std::wstring();
  return SystemTempFolderFor(haveRoot ? root : nullptr, windowsFolder);
}

}  // namespace sfx
