// The launcher's two messages (string table ids 1 and 2), shown with an OK
// button and the exclamation icon. The string table holds no title: the
// caption is the program's file name without its extension.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

// "C:\Pkg\wizstart.exe" gives "wizstart"; only the last extension goes
// ("my.setup.exe" gives "my.setup").
std::wstring CaptionFromModulePath(const std::wstring& modulePath);

// Shows string `id` with its %1 replaced by `argument`, owned by `owner`
// (may be null), and returns once the user has confirmed it.
void ShowLauncherMessage(HWND owner, UINT id, const std::wstring& argument = std::wstring());

}  // namespace sfx
