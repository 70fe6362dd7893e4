#include "launcher/installed_runtime.h"

#include <shlwapi.h>

#include "launcher/file_output.h"
#include "launcher/java_command.h"
#include "launcher/path_limit.h"

namespace sfx {

namespace {

constexpr size_t kVersionUnits = 50;  // a 100-byte buffer

// A string value read into `units` units. The value's type is not looked at;
// text that fills the buffer without a terminator counts as too long.
bool ReadText(HKEY root, const std::wstring& key, const wchar_t* value, wchar_t* buffer,
              size_t units, std::wstring* out) {
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(units * sizeof(wchar_t));
  if (SHGetValueW(root, key.c_str(), value, &type, buffer, &bytes) != ERROR_SUCCESS) return false;
  const size_t got = bytes / sizeof(wchar_t);
  size_t length = 0;
  while (length < got && buffer[length] != L'\0') ++length;
  if (length == units) return false;
  out->assign(buffer, length);
  return true;
}

}  // namespace

bool FindInstalledRuntime(HKEY root, std::wstring* home) {
  wchar_t version[kVersionUnits] = {};
  std::wstring current;
  // An empty name would make the runtime key itself the version's subkey.
  if (!ReadText(root, kJavaRuntimeKey, L"CurrentVersion", version, kVersionUnits, &current) ||
      current.empty())
    return false;

  wchar_t javaHome[kPathUnits] = {};
  std::wstring found;
  if (!ReadText(root, std::wstring(kJavaRuntimeKey) + L"\\" + current, L"JavaHome", javaHome,
                kPathUnits, &found))
    return false;
  if (!FileExists(JavaProgramPath(found))) return false;
  *home = found;
  return true;
}

}  // namespace sfx
