// The RunOnce values the programs leave, read back by tests. Their names are
// a fixed prefix, "-" and the name of the run that wrote them.
#pragma once
#include <windows.h>

#include <map>
#include <string>

namespace sfx::test {

// The values below `root`'s RunOnce key whose names begin with `prefix` +
// "-": value name -> command text.
std::map<std::wstring, std::wstring> RunOnceValuesOf(HKEY root, const std::wstring& prefix);

// The command of the one such value; "<absent>" when there is none,
// "<several>" when more than one run left one.
std::wstring RunOnceCommandOf(HKEY root, const std::wstring& prefix);

// Removes every such value.
void RemoveRunOnceValuesOf(HKEY root, const std::wstring& prefix);

}  // namespace sfx::test
