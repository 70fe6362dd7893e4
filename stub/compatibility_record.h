// The program compatibility assistant's record of the stub. Vista and later
// ask after an installer ends whether it installed correctly; a program named
// in the assistant's "Persisted" store is not asked about.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

// True when `currentVersion` (the system's "CurrentVersion" text) is "6.0" or
// greater in code-unit order. A text compare, not a numeric one: "10.0" is
// below "6.0".
bool VersionTextIsVistaOrLater(const std::wstring& currentVersion);

// VersionTextIsVistaOrLater of the value "CurrentVersion" of HKLM
// "Software\Microsoft\Windows NT\CurrentVersion"; false when it cannot be
// read.
bool IsVistaOrLater();

// Writes REG_DWORD 1 named `programPath` into the assistant's "Persisted" key
// below `root` (HKEY_CURRENT_USER in the program), creating the key chain.
// Failures are silent: no record is written.
void RecordWithCompatibilityAssistant(HKEY root, const std::wstring& programPath);

}  // namespace sfx
