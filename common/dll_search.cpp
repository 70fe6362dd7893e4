#include "common/dll_search.h"

#include <windows.h>

#include <cwchar>

namespace sfx {

bool RestrictDllSearchToSystem() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return false;
  using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
  using SetDirectory = BOOL(WINAPI*)(LPCWSTR);
  const auto setDefault = reinterpret_cast<SetDefaultDirectories>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  // Without SetDefaultDllDirectories (Windows XP, Vista and 7 without update
  // KB2533623) no call removes the program's own folder from the search: it
  // always comes first. SetDllDirectoryW("") is the most those systems
  // allow: it takes the current folder out. What the programs load
  // themselves goes through LoadSystemDll, by full path where the flags are
  // missing, so the program's folder is searched only for DLLs that system
  // DLLs load by name in turn; the load configuration's DependentLoadFlags
  // (common/load_config.cpp) is not read by these systems either.
  const auto setDirectory = reinterpret_cast<SetDirectory>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")));
  return setDirectory != nullptr && setDirectory(L"");
}

HMODULE LoadSystemDll(const wchar_t* name) {
  if (HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  // Systems from before the search flags reject the flag as an invalid
  // parameter; there the full path is the only way to name the one folder.
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  wchar_t path[MAX_PATH];
  const UINT folder = GetSystemDirectoryW(path, MAX_PATH);
  const size_t length = wcslen(name);
  if (folder == 0 || folder + 1 + length >= MAX_PATH) return nullptr;
  path[folder] = L'\\';
  wmemcpy(path + folder + 1, name, length + 1);
  return LoadLibraryW(path);
}

}  // namespace sfx
