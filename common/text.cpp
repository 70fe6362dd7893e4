#include "common/text.h"

#include "common/upcase.h"

namespace sfx {

std::u16string ToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<char32_t>(wc);
    if (sizeof(wchar_t) == 4 && c > 0xFFFF && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::wstring FromUtf16(const char16_t* units, size_t count) {
  std::wstring out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    char32_t c = units[i];
    if (sizeof(wchar_t) == 4 && c >= 0xD800 && c < 0xDC00 && i + 1 < count &&
        units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

namespace {

// Appends one code point as wide text: itself where wchar_t holds 32 bits,
// a surrogate pair above the Basic Multilingual Plane where it holds 16.
void AppendCodePoint(char32_t c, std::wstring& out) {
  if (sizeof(wchar_t) == 2 && c > 0xFFFF) {
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(c));
  }
}

// The upcase table's form of one wide character. Code points above the
// Basic Multilingual Plane (Linux) and surrogate units (Windows) have no
// entry and stay as they are, so both platforms fold the same characters.
char32_t Upcased(wchar_t c) {
  const auto value = static_cast<char32_t>(c);
  return value <= 0xFFFF ? UpcaseUnit(static_cast<char16_t>(value)) : value;
}

}  // namespace

std::wstring Utf8ToWide(const char* bytes, size_t count) {
  std::wstring out;
  out.reserve(count);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < count) {
    unsigned char b = s[i];
    char32_t c;
    size_t extra;
    char32_t min;
    if (b < 0x80) { out.push_back(b); ++i; continue; }
    if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; min = 0x10000; }
    else { out.push_back(0xFFFD); ++i; continue; }
    size_t j = 1;
    for (; j <= extra && i + j < count && (s[i + j] & 0xC0) == 0x80; ++j)
      c = (c << 6) | (s[i + j] & 0x3F);
    if (j <= extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out.push_back(0xFFFD);
      i += j;  // skip the lead byte and the continuation bytes seen so far
      continue;
    }
    AppendCodePoint(c, out);
    i += j;
  }
  return out;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upcased(a[i]) != Upcased(b[i])) return false;
  return true;
}

std::wstring DecimalText(uint64_t value) {
  wchar_t text[21];
  wchar_t* digit = text + 20;
  *digit = L'\0';
  do {
    *--digit = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  return digit;
}

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  if (what.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::wstring::npos) {
    text.replace(pos, what.size(), with);
    pos += with.size();
  }
}

}  // namespace sfx
