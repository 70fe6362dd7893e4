// The disk-space figures of the unpack dialog: what the package needs and
// what the unpack folder's drive offers. Both are whole mebibytes shown with
// one decimal, so they always end in "0" after the user's decimal separator.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace sfx {

// The user's decimal separator (LOCALE_SDECIMAL of the user's locale): "." in
// English, "," in German; "." when the system gives none.
std::wstring UserDecimalSeparator();

// `requiredBytes` (the unpacked size of the regular entries) in whole MiB,
// truncated toward zero, with `decimalSeparator`: 1,048,575 bytes give "0.0",
// 160,500,000 give "153.0" (with ",": "153,0").
std::wstring RequiredSpaceText(int64_t requiredBytes, const std::wstring& decimalSeparator);

// `availableBytes` in whole MiB, as a float would show it ("%.1f").
std::wstring FreeSpaceText(uint64_t availableBytes, const std::wstring& decimalSeparator);

// The folder whose drive is asked for the free space of `path`:
// - "X:\..." (a letter, a colon, a backslash): the drive root "X:\";
// - "\\...": the nearest existing ancestor, found by cutting at the last
//   backslash while it lies beyond the second character; the whole path when
//   no cut prefix exists;
// - anything else, or fewer than 3 characters: empty (no room at all).
std::wstring FreeSpaceQueryFolder(const std::wstring& path,
                                  const std::function<bool(const std::wstring&)>& folderExists);

struct FreeSpaceCheck {
  bool enough = false;  // requiredBytes is not 0 and fits
  std::wstring text;    // the free space, or 0 ("0.0") when it cannot be read
};

// The free space for unpacking `requiredBytes` into `path`, its figure with
// the user's decimal separator; folders are tested with IsExistingFolder.
FreeSpaceCheck CheckFreeSpace(const std::wstring& path, int64_t requiredBytes);

}  // namespace sfx
