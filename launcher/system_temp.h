// The system's own temporary folder, where the launcher writes its payload:
// %SystemRoot%\Temp (for example C:\WINDOWS\Temp). The launcher runs as an
// administrator, and the Java wizard is given the same folder as its TEMP.
#pragma once
#include <string>

namespace sfx {

// `systemRoot` + "\Temp". When `systemRoot` is null, empty, or too long for
// the result to fit the path limit, `windowsFolder` + "\Temp" instead. Empty
// when neither fits.
std::wstring SystemTempFolderFor(const wchar_t* systemRoot, const std::wstring& windowsFolder);

// The same for this process: SystemRoot from its environment, the folder from
// GetWindowsDirectoryW as the fall-back.
std::wstring SystemTempFolder();

}  // namespace sfx
