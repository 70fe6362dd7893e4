// The few file operations of the launcher's payload: existence tests and
// whole-file writes, each refusing a path beyond the 259-character limit.
#pragma once
#include <windows.h>

#include <string>

#include "common/resource_bytes.h"

namespace sfx {

// True when `path` can be opened for reading, which for a file means that it
// exists. False for a path beyond the limit.
bool FileExists(const std::wstring& path);

// Creates `relative` new below the held folder `folder` (CreateFileBelow:
// by handle, its missing folders made on the way, nothing followed) and
// writes `bytes` in one call. False when the file cannot be created or
// completely written; a file that was created but not completely written is
// deleted again through its handle, so that no partial copy stays.
bool WriteWholeFile(HANDLE folder, const std::wstring& relative, const ResourceBytes& bytes);

}  // namespace sfx
