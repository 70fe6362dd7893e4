// The launcher's paths live in buffers of 260 UTF-16 units: at most 259
// characters. A path that would be longer is treated as one that cannot be
// used, never shortened, since a shortened path names a different file.
#pragma once
#include <cstddef>
#include <string>

namespace sfx {

constexpr size_t kPathUnits = 260;  // terminator included

inline bool FitsPathBuffer(const std::wstring& path) { return path.size() < kPathUnits; }

}  // namespace sfx
