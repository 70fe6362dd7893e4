#include "common/safe_name.h"

#include <cwchar>

namespace sfx {

namespace {

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool IsDeviceName(const std::wstring& level) {
  // Windows opens the device for these base names whatever follows the first
  // dot, and ignores blanks before that dot.
  std::wstring base = level.substr(0, level.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = Upper(c);
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices)
    if (base == device) return true;
  if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0))
    return false;
  // COM0 and LPT0 are reserved too: Windows 10 and later open a device for them.
  wchar_t digit = base[3];
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
}

bool IsSafeLevel(const std::wstring& level) {
  if (level.empty()) return false;
  if (level.back() == L'.' || level.back() == L' ') return false;
  for (wchar_t c : level)
    if (c < 32 || std::wcschr(L"<>:\"|?*", c) != nullptr) return false;
  return !IsDeviceName(level);
}

}  // namespace

bool IsSafeEntryName(const std::wstring& name) {
  size_t start = 0;
  for (;;) {
    size_t end = name.find_first_of(L"\\/", start);
    if (!IsSafeLevel(name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)))
      return false;
    if (end == std::wstring::npos) return true;
    start = end + 1;
  }
}

}  // namespace sfx
