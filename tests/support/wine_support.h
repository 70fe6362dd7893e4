// What the window tests need to run quickly under Wine on a bare X server.
#pragma once

#include <string>

namespace sfx::test {

bool RunningUnderWine();

// A path the build hands over as a host path, as a Windows path: under Wine,
// drive Z: is the Linux host's root. Windows paths pass with '/' turned to '\\'.
std::wstring HostPath(const char* path);

// Without a window manager, Wine waits 2 s for one to confirm every hidden or
// destroyed top-level window that it handed over to it. This asks Wine's X11
// driver to keep the windows of program `exeName` (a file name) to itself,
// which also gives them a drawn caption. Does nothing outside Wine.
void KeepWindowsUnmanagedUnderWine(const wchar_t* exeName);

}  // namespace sfx::test
