// The Java runtime installed on the machine: the one that the Java Runtime
// Environment's registry key names as current, whatever its version.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

// Below the root key (HKEY_LOCAL_MACHINE in the program, through the
// program's own registry view).
constexpr wchar_t kJavaRuntimeKey[] = L"SOFTWARE\\JavaSoft\\Java Runtime Environment";

// Reads "CurrentVersion" of kJavaRuntimeKey below `root` (at most 49
// characters), then "JavaHome" of the subkey of that name (at most 259), and
// sets `*home` to JavaHome when its bin\javaw.exe exists. False when a value
// is missing, too long or not terminated, or javaw.exe is not there; the
// caller then shows message 1. Tests pass a key of their own as `root`.
bool FindInstalledRuntime(HKEY root, std::wstring* home);

}  // namespace sfx
