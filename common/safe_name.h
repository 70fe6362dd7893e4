// Which relative paths from outside input (entry names of a package, lines
// of a runtime list) may be written below a folder on Windows.
#pragma once
#include <string>

namespace sfx {

// Whether `name` may be written below a folder, as an entry name or another
// relative path from outside input. Levels are separated by '\' or '/'.
// Refused: an empty name or level (so no leading or doubled separator), a
// colon anywhere (drive or stream), control characters and <>"|?*, a level
// that ends in a dot or a blank (Windows strips those, so ".." and ".. "
// climb out, and "a." cannot be deleted again through Win32), and a device
// name at any level, any case, with any extension (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9 and the superscript-digit forms, CONIN$, CONOUT$).
bool IsSafeEntryName(const std::wstring& name);

}  // namespace sfx
