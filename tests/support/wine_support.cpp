/*
 * Detects Wine, turns build-host paths into Windows ones and writes a per-program Wine driver
 * setting, which depends on the detection.
 */
#include "tests/support/wine_support.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "common/text.h"

namespace sfx::test {

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring HostPath(const char* path) {
  std::wstring wide = Utf8ToWide(path, strlen(path));
  // The drive goes on while the leading '/' is still recognisable: "/tmp/a" becomes "Z:/tmp/a",
  // then "Z:\tmp\a".
  if (!wide.empty() && wide[0] == L'/') wide = L"Z:" + wide;
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

void KeepWindowsUnmanagedUnderWine(const wchar_t* exeName) {
  if (!RunningUnderWine()) return;
  std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + exeName + L"\\X11 Driver";
  static const wchar_t kNo[] = L"N";
  // The size counts bytes including the terminator, as REG_SZ data requires.
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", REG_SZ, kNo, sizeof(kNo));
}

}  // namespace sfx::test
