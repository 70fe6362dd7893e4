// Folder helpers of the stub and the launcher (Windows only).
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

// `path` in the form that reaches every name the file system can hold:
// "\\?\C:\..." or "\\?\UNC\server\share\...". Relative parts, "." and ".."
// and forward slashes are resolved first, since the extended form takes the
// text literally. A path already in that form is returned unchanged; an
// empty one stays empty.
std::wstring ExtendedPath(const std::wstring& path);

// `path` as a full path in the ordinary form, the way the system reads it:
// relative parts, "." and "..", forward slashes, and dots and blanks that
// end the last level resolved; no trailing backslash but after a drive
// ("C:\"). Empty when it cannot be resolved.
std::wstring FullPath(const std::wstring& path);

// Deletes everything inside `folder` (not the folder itself). Works through
// extended paths, so names ending in a dot or a blank, device-like names and
// paths beyond 259 characters are deleted like any other. Links (junctions,
// symbolic links and other reparse points) are removed themselves; what they
// point to is never entered. Read-only files are deleted too. Each folder is
// listed once and each entry tried once, so the call always ends; an entry
// that cannot be deleted is passed over and the rest still goes. Returns 0
// when nothing is left (also for a missing folder), -1 when something stays,
// the folder cannot be listed, or `folder` is itself a link (nothing is
// touched then).
int DeleteFolderTree(const std::wstring& folder);

// DeleteFolderTree for a folder held open (with FILE_LIST_DIRECTORY): its
// content goes, found and deleted through that handle alone. True when
// nothing is left.
bool EmptyHeldFolder(HANDLE folder);

// Removes whatever stands at `path`: a folder with everything in it, a file,
// or a link (the link itself). True when nothing is at `path` afterwards.
bool RemoveTree(const std::wstring& path);

// `path` with every component after the first in its long form as the file
// system lists it (8.3 short names become long names). Returns `path`
// unchanged when a component cannot be looked up, holds a wildcard, or the
// result would not fit 259 characters.
std::wstring ExpandToLongPath(const std::wstring& path);

}  // namespace sfx
