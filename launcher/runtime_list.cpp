#include "launcher/runtime_list.h"

#include <cstring>
#include <cwctype>

namespace sfx {

namespace {

constexpr UINT kListCodePage = 1252;

bool IsDeviceName(const std::wstring& component) {
  // Windows opens a device for these base names whatever the extension.
  std::wstring base = component.substr(0, component.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices)
    if (base == device) return true;
  return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
         ((base[3] >= L'1' && base[3] <= L'9') || base[3] == L'\u00B9' || base[3] == L'\u00B2' ||
          base[3] == L'\u00B3');
}

bool IsSafeComponent(const std::wstring& component) {
  if (component.empty()) return false;
  if (component.find_first_not_of(L". ") == std::wstring::npos) return false;
  for (wchar_t c : component)
    if (c < 32 || std::wcschr(L"<>:\"/|?*", c) != nullptr) return false;
  return !IsDeviceName(component);
}

}  // namespace

std::wstring AnsiToWide(const char* text, size_t length, UINT codePage) {
  if (length == 0) return std::wstring();
  const int units = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), &wide[0], units);
  return wide;
}

bool ReadRuntimeList(const void* bytes, size_t size, std::vector<std::wstring>* lines) {
  lines->clear();
  const char* text = static_cast<const char*>(bytes);
  const void* zero = size > 0 ? std::memchr(text, 0, size) : nullptr;
  const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : size;
  if (length > kRuntimeListBytes) return false;

  const std::wstring list = AnsiToWide(text, length, kListCodePage);
  size_t position = 0;
  while (position < list.size()) {
    size_t end = list.find(L"\r\n", position);
    if (end == std::wstring::npos) {
      lines->push_back(list.substr(position));
      break;
    }
    lines->push_back(list.substr(position, end - position));
    position = end + 2;
  }
  return true;
}

bool IsRuntimeFileName(const std::wstring& line) {
  if (line.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = line.find(L'\\', start);
    if (!IsSafeComponent(line.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)))
      return false;
    if (end == std::wstring::npos) return true;
    start = end + 1;
  }
}

}  // namespace sfx
