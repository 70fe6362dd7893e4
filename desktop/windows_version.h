// Which way a process start takes, by the system's version: Windows XP (5.1)
// and later open the interactive desktop to the logon session first; 2000 and
// older simply create the process.
#pragma once
#include <windows.h>

namespace sfx {

struct WindowsVersion {
  DWORD platformId = 0;  // VER_PLATFORM_WIN32_NT for the NT family
  DWORD major = 0;
  DWORD minor = 0;
};

// Reads the version the system reports to this program (GetVersionExW, so a
// compatibility setting is honoured). False with the call's last-error value.
bool QueryWindowsVersion(WindowsVersion* out);

// NT above 5, or 5.1 and later of 5.x.
bool TakesSecurePath(const WindowsVersion& version);

}  // namespace sfx
