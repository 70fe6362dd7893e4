#include "stub/disk_space.h"

#include <windows.h>

#include <cstdint>

#include "common/file_layer.h"
#include "common/text.h"

namespace sfx {

namespace {

constexpr int64_t kMebibyte = 1048576;

// The figures go through a float on purpose: very large values show the
// float's rounding, as they always have. The float holds a whole number of
// magnitude below 2^64, so its exact digits and ".0" are what "%.1f" would
// print, without the C library's floating-point formatter in the stub.
std::wstring OneDecimal(float value, const std::wstring& decimalSeparator) {
  const bool negative = value < 0;
  const std::wstring whole = DecimalText(static_cast<uint64_t>(negative ? -value : value));
  return (negative ? L"-" : L"") + whole + decimalSeparator + L"0";
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool IsNetworkPath(const std::wstring& path) {
  return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

}  // namespace

std::wstring UserDecimalSeparator() {
  // At most three characters and the terminator (LOCALE_SDECIMAL's limit).
  wchar_t separator[4] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4) <= 1) return L".";
  return separator;
}

std::wstring RequiredSpaceText(int64_t requiredBytes, const std::wstring& decimalSeparator) {
  return OneDecimal(static_cast<float>(requiredBytes / kMebibyte), decimalSeparator);
}

std::wstring FreeSpaceText(uint64_t availableBytes, const std::wstring& decimalSeparator) {
  return OneDecimal(static_cast<float>(availableBytes / static_cast<uint64_t>(kMebibyte)),
                    decimalSeparator);
}

std::wstring FreeSpaceQueryFolder(const std::wstring& path,
                                  const std::function<bool(const std::wstring&)>& folderExists) {
  if (path.size() < 3) return {};
  if (!IsNetworkPath(path)) {
    if (!IsAsciiLetter(path[0]) || path[1] != L':' || path[2] != L'\\') return {};
    return path.substr(0, 3);
  }
  // A folder that does not exist yet has no free space to ask about; its
  // nearest existing ancestor lies on the same share.
  std::wstring prefix = path;
  for (size_t cut = prefix.rfind(L'\\'); cut != std::wstring::npos && cut > 1;
       cut = prefix.rfind(L'\\')) {
    prefix.resize(cut);
    if (folderExists(prefix)) return prefix;
  }
  return path;
}

FreeSpaceCheck CheckFreeSpace(const std::wstring& path, int64_t requiredBytes) {
  FreeSpaceCheck check;
  ULARGE_INTEGER available{};
  std::wstring folder = FreeSpaceQueryFolder(path, IsExistingFolder);
  // The system takes a network folder only with a trailing backslash.
  if (IsNetworkPath(folder) && folder.back() != L'\\') folder += L'\\';
  if (!folder.empty() && GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
    check.enough =
        requiredBytes != 0 && static_cast<uint64_t>(requiredBytes) <= available.QuadPart;
  } else {
    available.QuadPart = 0;
  }
  check.text = FreeSpaceText(available.QuadPart, UserDecimalSeparator());
  return check;
}

}  // namespace sfx
