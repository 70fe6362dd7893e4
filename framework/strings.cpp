/*
 * Turns string resources and system error codes into std::wstring copies the caller owns. A
 * formatted string is loaded first and filled in second, so a missing id gives an empty text
 * whatever the arguments are.
 */
#include "framework/strings.h"

#include "common/text.h"

namespace sfx {

std::wstring LoadStringResource(UINT id) {
  // With a zero buffer size LoadStringW hands out a pointer into the loaded
  // resource and the text's length, so no text is ever cut off.
  const wchar_t* text = nullptr;
  int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return {};
  // Resource strings are counted, not null-terminated, so the length must go along.
  return std::wstring(text, static_cast<size_t>(length));
}

std::wstring ReplacePlaceholders(const std::wstring& text, const std::wstring& first,
                                 const std::wstring& second, const std::wstring& third) {
  const std::wstring* arguments[] = {&first, &second, &third};
  std::wstring result;
  result.reserve(text.size() + first.size() + second.size() + third.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bounds test precedes the read of text[i + 1], so a closing "%" is copied like other
    // text.
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'3') {
      // For "%2", L'2' - L'1' gives index 1, which is `second`; the extra ++i skips the digit.
      result += *arguments[text[i + 1] - L'1'];
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

std::wstring LoadFormattedString(UINT id, const std::wstring& first, const std::wstring& second,
                                 const std::wstring& third) {
  return ReplacePlaceholders(LoadStringResource(id), first, second, third);
}

std::wstring SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  // IGNORE_INSERTS leaves placeholders in the message alone, as no arguments are passed for them.
  // The system allocates the buffer, hence LocalFree after the copy.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring result = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L' '))
    result.pop_back();
  return result.empty() ? L"Error " + DecimalText(error) : result;
}

}  // namespace sfx
