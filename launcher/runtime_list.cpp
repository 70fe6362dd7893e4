/*
 * Turns the stored bytes of a runtime list into wide-character lines and tests single lines as
 * file names. ReadRuntimeList finds the text's end, checks its length in bytes, and only then
 * converts and splits it, so an overlong list yields false with no lines.
 */
#include "launcher/runtime_list.h"

#include <cstring>

#include "common/safe_name.h"

namespace sfx {

namespace {

constexpr UINT kListCodePage = 1252;

}  // namespace

std::wstring AnsiToWide(const char* text, size_t length, UINT codePage) {
  if (length == 0) return std::wstring();
  // The explicit length keeps a terminator out of the count, so the string gets exactly the
  // converted characters.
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
    // Skips both characters: "a\r\n\r\nb" gives "a", "" and "b", while a final CR LF adds no empty
    // line.
    position = end + 2;
  }
  return true;
}

bool IsRuntimeFileName(const std::wstring& line) { return line.empty() || IsSafeEntryName(line); }

}  // namespace sfx
