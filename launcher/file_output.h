// The few file operations of the launcher's payload: existence tests and
// whole-file writes, each refusing a path beyond the 259-character limit.
#pragma once
#include <string>

#include "common/resource_bytes.h"

namespace sfx {

// True when `path` can be opened for reading, which for a file means that it
// exists. False for a path beyond the limit.
bool FileExists(const std::wstring& path);

// True when `path` is a link (junction, symbolic link or other reparse point).
// Written-out files must never land behind one: it could lead anywhere.
bool IsLink(const std::wstring& path);

// Creates `path` (replacing a file there; no sharing while open) and writes
// `bytes` in one call. False when the path is beyond the limit or names a
// link, or the file cannot be created or completely written; a file that was
// created but not completely written is deleted again, so that no partial
// copy stays under the name.
bool WriteWholeFile(const std::wstring& path, const ResourceBytes& bytes);

}  // namespace sfx
