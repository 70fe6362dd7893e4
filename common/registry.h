// Registry keys and string values named by one path text below a root key.
//
// A key path is key names separated by backslashes, relative to the root
// ("SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce"). A value path is a
// key path, a backslash and a value name; it is split at its last backslash,
// and a text without a backslash names a value of the root key itself.
//
// Every failure is silent: the callers (RunOnce clean-up commands, the
// compatibility record) carry on as if the call had worked, so none of these
// returns a result. No state is kept; any thread may call them.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

// Creates every missing key of `keyPath` below `root`, one level at a time, as
// far as access allows. An empty path names the root and creates nothing.
void CreateRegistryKeyPath(HKEY root, const std::wstring& keyPath);

// Writes `text` as REG_SZ (with its terminator, (length + 1) * 2 bytes) into
// the value named by `valuePath`, creating the key chain first; an existing
// value is replaced.
void SetRegistryString(HKEY root, const std::wstring& valuePath, const std::wstring& text);

// Removes the value named by `valuePath`; its key stays, even when left empty.
void DeleteRegistryValue(HKEY root, const std::wstring& valuePath);

}  // namespace sfx
