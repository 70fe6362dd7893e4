// A private Java runtime carried in the launcher's own resources: written out
// to the system's temporary folder for one run and deleted afterwards.
#pragma once
#include <windows.h>

#include <string>

#include "common/folder_tools.h"

namespace sfx {

enum class PrivateRuntime {
  kAbsent,     // no list resource: use the installed runtime
  kExtracted,  // the list was read and its files written into a folder of this run
  kRefused,    // the list is unusable (too long, or no folder fits), the folder could not be
               // made this run's own, or a file could not be written: no runtime at all
};

// `systemTemp` + "\BundledJVM-" + `runName`: a folder no other run uses.
std::wstring PrivateRuntimeHome(const std::wstring& systemTemp, const std::wstring& runName);

// Looks for the list (RT_RCDATA 2000) in `resources` (null: the program file),
// creates PrivateRuntimeHome(systemTemp, runName) as this run's own folder
// (CreateOwnFolder: anything already there is refused, never removed), held
// in `*held` until the caller removes it (null: let go at the return), and
// writes the file of each line n, resource 2001 + n, to that folder + "\" +
// line relative to its handle, creating its folders. A line that
// IsRuntimeFileName refuses, whose target exceeds the path limit, or whose resource
// is missing is left out without a message; its resource number is used up
// all the same, so that the lines after it keep their files. A file or folder
// that cannot be written gives kRefused, with the folder removed again.
// `*home` is set for kExtracted.
PrivateRuntime ExtractPrivateRuntime(HMODULE resources, const std::wstring& systemTemp,
                                     const std::wstring& runName, std::wstring* home,
                                     HeldTree* held = nullptr);

}  // namespace sfx
