// Where the program looks for the DLLs it loads by name at run time.
#pragma once
#include <windows.h>

namespace sfx {

// Restricts the DLL search of this process to the system folder (System32),
// so that a DLL planted beside the program (in a download or temporary
// folder) is never loaded in place of a system DLL. Uses
// SetDefaultDllDirectories where the system has it, else SetDllDirectoryW("")
// (which takes the current folder out of the search); both are looked up at
// run time, since older systems lack them. Returns false when neither could
// be applied.
//
// Call it first in the program's entry function. DLLs named in the import
// table are loaded by the system before that and are not covered.
bool RestrictDllSearchToSystem();

// Loads the system DLL `name` (a bare file name such as L"gdiplus.dll") from
// the system folder only, whatever the process's search order: never from
// the program's folder or the current one. Returns null when the system
// folder does not hold it. Free the module with FreeLibrary.
HMODULE LoadSystemDll(const wchar_t* name);

}  // namespace sfx
