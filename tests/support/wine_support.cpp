#include "tests/support/wine_support.h"

#include <windows.h>

#include <string>

namespace sfx::test {

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void KeepWindowsUnmanagedUnderWine(const wchar_t* exeName) {
  if (!RunningUnderWine()) return;
  std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + exeName + L"\\X11 Driver";
  static const wchar_t kNo[] = L"N";
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", REG_SZ, kNo, sizeof(kNo));
}

}  // namespace sfx::test
