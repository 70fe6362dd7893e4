// The disk-space figures of the unpack dialog: what the package needs and
// what the unpack folder's drive offers. Both are whole mebibytes shown with
// one decimal, so they always end in ".0".
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace sfx {

// `requiredBytes` (the unpacked size of the regular entries) in whole MiB,
// truncated toward zero: 1,048,575 bytes give "0.0", 160,500,000 give "153.0".
std::wstring RequiredSpaceText(int64_t requiredBytes);

// `availableBytes` in whole MiB, as a float would show it ("%.1f").
std::wstring FreeSpaceText(uint64_t availableBytes);

// The folder whose drive is asked for the free space of `path`:
// - "X:\..." (a letter, a colon, a backslash): the drive root "X:\";
// - "\\...": the nearest existing ancestor, found by cutting at the last
//   backslash while it lies beyond the second character; the whole path when
//   no cut prefix exists;
// - anything else, or fewer than 3 characters: empty (no room at all).
std::wstring FreeSpaceQueryFolder(const std::wstring& path,
                                  const std::function<bool(const std::wstring&)>& folderExists);

struct FreeSpaceCheck {
  bool enough = false;        // requiredBytes is not 0 and fits
  std::wstring text = L"0.0"; // the free space, or "0.0" when it cannot be read
};

// The free space for unpacking `requiredBytes` into `path`; folders are tested
// with IsExistingFolder.
FreeSpaceCheck CheckFreeSpace(const std::wstring& path, int64_t requiredBytes);

}  // namespace sfx
