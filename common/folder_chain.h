#pragma once
#include <string>
#include <vector>

namespace sfx {

// Creates `path` (no trailing separator) with every missing parent folder.
// Returns true when the folder exists afterwards. The current directory of the
// process is never touched, so the call is safe beside other threads.
// When `created` is given, every folder this call made itself is appended to
// it, outermost first (folders that existed or that another process made in
// between are not), also when the call fails part way.
bool CreateFolderChain(const std::wstring& path, std::vector<std::wstring>* created = nullptr);

// Index of the last folder separator ('\' or '/'), or npos.
size_t LastSeparator(const std::wstring& path);

}  // namespace sfx
