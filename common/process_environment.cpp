/*
 * Reads process state with system calls that report lengths, checking each against the buffer
 * before using the text. ReadEnvironment carries the variable lookups: EnvironmentValue folds "not
 * set" into empty, while SystemTempFolder keeps the difference and passes null. CurrentFolderScope
 * saves the old folder through CurrentFolder before it enters the new one, and its destructor goes
 * back.
 */
#include "common/process_environment.h"

#include <windows.h>

namespace sfx {

bool ReadEnvironment(const wchar_t* name, std::wstring* value) {
  // The size may change between the two calls; try again when it grew.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A result of 0 is explained by the last-error value alone, so one left by an earlier call
    // must not pass for "not found".
    SetLastError(ERROR_SUCCESS);
    const DWORD units = GetEnvironmentVariableW(name, nullptr, 0);
    if (units == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value->clear();  // set, but empty
      return true;
    }
    std::wstring text(units, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, &text[0], units);
    // Success counts without the terminator, a short buffer with it: "abc" gives 4 units, then
    // length 3; grown to "abcd" meanwhile, it gives 5 and another round.
    if (length < units) {
      text.resize(length);
      *value = text;
      return true;
    }
  }
  return false;
}

std::wstring EnvironmentValue(const wchar_t* name) {
  std::wstring value;
  return ReadEnvironment(name, &value) ? value : std::wstring();
}

std::wstring UserTempFolder() {
  std::wstring folder = EnvironmentValue(L"TMP");
  if (!folder.empty()) return folder;
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return std::wstring();
  folder.assign(buffer, length);
  // A drive root such as "C:\" is 3 characters and keeps its backslash; "C:" would mean that
  // drive's current folder.
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

std::wstring SystemTempFolderFor(const wchar_t* systemRoot, const std::wstring& windowsFolder) {
  if (systemRoot != nullptr && systemRoot[0] != L'\0') {
    std::wstring folder = std::wstring(systemRoot) + L"\\Temp";
    if (folder.size() < MAX_PATH) return folder;
  }
  if (windowsFolder.empty()) return std::wstring();
  std::wstring folder = windowsFolder + L"\\Temp";
  return folder.size() < MAX_PATH ? folder : std::wstring();
}

std::wstring SystemTempFolder() {
  std::wstring root;
  const bool haveRoot = ReadEnvironment(L"SystemRoot", &root);
  wchar_t windows[MAX_PATH];
  const UINT windowsLength = GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring windowsFolder =
      windowsLength > 0 && windowsLength < MAX_PATH ? std::wstring(windows, windowsLength) : std::wstring();
  return SystemTempFolderFor(haveRoot ? root.c_str() : nullptr, windowsFolder);
}

std::wstring CurrentFolder() {
  const DWORD units = GetCurrentDirectoryW(0, nullptr);
  if (units == 0) return std::wstring();
  std::wstring folder(units, L'\0');
  const DWORD length = GetCurrentDirectoryW(units, &folder[0]);
  // A length of `units` or more means the folder changed to a longer one between the calls; the
  // result is then empty.
  folder.resize(length < units ? length : 0);
  return folder;
}

CurrentFolderScope::CurrentFolderScope(const std::wstring& folder) : saved_(CurrentFolder()) {
  entered_ = SetCurrentDirectoryW(folder.c_str()) != 0;
}

CurrentFolderScope::~CurrentFolderScope() {
  if (entered_ && !saved_.empty()) SetCurrentDirectoryW(saved_.c_str());
}

}  // namespace sfx
