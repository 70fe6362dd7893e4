/*
 * Prepares what the launcher tests work on: Windows-style paths, program copies carrying
 * resources, and registry values for a Java runtime under a root key the caller supplies.
 */
#include "tests/launcher/launcher_test_support.h"

#include <cstring>

#include "common/text.h"
#include "launcher/installed_runtime.h"

namespace sfx::test {

std::wstring BuildPath(const char* path) {
  std::wstring wide = Utf8ToWide(path, strlen(path));
  if (!wide.empty() && wide[0] == L'/') wide = L"Z:" + wide;
  // Runs after the drive prefix, so "/b/x.exe" becomes "Z:/b/x.exe" and then "Z:\b\x.exe".
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

bool MakePayloadCopy(const std::wstring& source, const std::wstring& target,
                     const std::vector<PayloadResource>& resources) {
  return CopyFileW(source.c_str(), target.c_str(), FALSE) &&
         AddPayloadResources(target, resources);
}

void RegisterJavaRuntime(HKEY root, const std::wstring& version, const wchar_t* javaHome) {
  // The size is in bytes and includes the terminating zero: "1.6" gives (3 + 1) * 2 = 8.
  RegSetKeyValueW(root, kJavaRuntimeKey, L"CurrentVersion", REG_SZ, version.c_str(),
                  static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
  // CurrentVersion then names a version whose subkey this call does not create.
  if (javaHome == nullptr) return;
  const std::wstring subkey = std::wstring(kJavaRuntimeKey) + L"\\" + version;
  RegSetKeyValueW(root, subkey.c_str(), L"JavaHome", REG_SZ, javaHome,
                  static_cast<DWORD>((wcslen(javaHome) + 1) * sizeof(wchar_t)));
}

void RemoveJavaRuntimeKey(HKEY root) {
  RegDeleteTreeW(root, kJavaRuntimeKey);
  RegDeleteKeyW(root, L"SOFTWARE\\JavaSoft");  // only goes when empty
}

}  // namespace sfx::test
