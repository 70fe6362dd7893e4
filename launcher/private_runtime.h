// A private Java runtime carried in the launcher's own resources: written out
// to the system's temporary folder for one run and deleted afterwards.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

enum class PrivateRuntime {
  kAbsent,     // no list resource: use the installed runtime
  kExtracted,  // the list was read and its files written (as far as they could be)
  kRefused,    // the list is unusable (too long, or no folder fits): no runtime at all
};

// `systemTemp` + "\BundledJVM".
std::wstring PrivateRuntimeHome(const std::wstring& systemTemp);

// Looks for the list (RT_RCDATA 2000) in `resources` (null: the program file)
// and writes the file of each line n, resource 2001 + n, to
// PrivateRuntimeHome(systemTemp) + "\" + line, creating its folders and
// replacing a file of an earlier run. A line that IsRuntimeFileName refuses,
// whose target exceeds the path limit or would lie behind a link, whose
// resource is missing, or whose file cannot be written is left out without a
// message; its resource number is used up all the same, so that the lines
// after it keep their files. `*home` is set for kExtracted.
PrivateRuntime ExtractPrivateRuntime(HMODULE resources, const std::wstring& systemTemp,
                                     std::wstring* home);

}  // namespace sfx
