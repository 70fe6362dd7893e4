#pragma once
#include <string>

namespace sfx {

// Creates `path` (no trailing separator) with every missing parent folder.
// Returns true when the folder exists afterwards. The current directory of the
// process is never touched, so the call is safe beside other threads.
bool CreateFolderChain(const std::wstring& path);

// Index of the last folder separator ('\' or '/'), or npos.
size_t LastSeparator(const std::wstring& path);

}  // namespace sfx
