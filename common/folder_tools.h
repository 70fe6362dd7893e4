// Folder helpers of the stub and the launcher (Windows only).
#pragma once
#include <string>

namespace sfx {

// Deletes everything inside `folder` (not the folder itself), one entry at a
// time, stopping at the first failure. Links (junctions, symbolic links and
// other reparse points) are removed themselves; what they point to is never
// entered. Read-only files are deleted too. Returns 0 when done (also for a
// missing folder), -1 on a failure.
int DeleteFolderTree(const std::wstring& folder);

// `path` with every component after the first in its long form as the file
// system lists it (8.3 short names become long names). Returns `path`
// unchanged when a component cannot be looked up, holds a wildcard, or the
// result would not fit 259 characters.
std::wstring ExpandToLongPath(const std::wstring& path);

}  // namespace sfx
