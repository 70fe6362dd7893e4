/*
 * Reads the system's version numbers and, in a separate step without system calls, judges from
 * them which way a start goes.
 */
#include "desktop/windows_version.h"

namespace sfx {

bool QueryWindowsVersion(WindowsVersion* out) {
  OSVERSIONINFOW info = {};
  // GetVersionExW fails unless the size is filled in.
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return false;
  out->platformId = info.dwPlatformId;
  out->major = info.dwMajorVersion;
  out->minor = info.dwMinorVersion;
  return true;
}

bool TakesSecurePath(const WindowsVersion& version) {
  // 6.0 on NT passes the first test, 5.1 the second, 5.0 neither.
  return (version.platformId == VER_PLATFORM_WIN32_NT && version.major > 5) ||
         (version.major == 5 && version.minor >= 1);
}

}  // namespace sfx
