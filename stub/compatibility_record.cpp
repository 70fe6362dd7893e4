/*
 * Reads the Windows version text from the registry and writes the stub's compatibility record. The
 * two jobs share no state; a failed read counts as older than Vista, and a failed write is
 * dropped.
 */
#include "stub/compatibility_record.h"

#include <vector>

#include "common/registry.h"
#include "common/unique_handle.h"

namespace sfx {

namespace {

const wchar_t kVersionKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion";
const wchar_t kPersistedKey[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility "
    L"Assistant\\Persisted";

}  // namespace

bool VersionTextIsVistaOrLater(const std::wstring& currentVersion) {
  // "6.1" passes and "5.1" fails at the first character; a bare "6" also fails, being a shorter
  // prefix of "6.0".
  return currentVersion.compare(L"6.0") >= 0;
}

bool IsVistaOrLater() {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kVersionKey, 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return false;
  UniqueRegKey key(opened);
  DWORD bytes = 0;
  // Without a data buffer this call only reports the value's size in bytes.
  if (RegQueryValueExW(key.get(), L"CurrentVersion", nullptr, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS)
    return false;
  // One unit more than asked for, so that a value stored without its
  // terminator still ends.
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  // `bytes` goes in as the capacity from the first query, so a value that has grown since fails
  // here.
  if (RegQueryValueExW(key.get(), L"CurrentVersion", nullptr, nullptr,
                       reinterpret_cast<BYTE*>(text.data()), &bytes) != ERROR_SUCCESS)
    return false;
  return VersionTextIsVistaOrLater(text.data());
}

void RecordWithCompatibilityAssistant(HKEY root, const std::wstring& programPath) {
  // The result is not checked because the open below fails if the key is absent.
  CreateRegistryKeyPath(root, kPersistedKey);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, kPersistedKey, 0, KEY_WRITE, &opened) != ERROR_SUCCESS) return;
  UniqueRegKey key(opened);
  const DWORD one = 1;
  RegSetValueExW(key.get(), programPath.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                 sizeof(one));
}

}  // namespace sfx
