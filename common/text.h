// Text conversions shared by the engine, the builder and the host tools.
// Inside the programs text is std::wstring: UTF-16 on Windows, UTF-32 on
// Linux, where only the tests and host tools run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace sfx {

// UTF-16 code units of a text, as the package format stores names.
std::u16string ToUtf16(const std::wstring& text);
std::wstring FromUtf16(const char16_t* units, size_t count);

// UTF-8 to wide text (surrogate pairs where wchar_t is 16 bits). A malformed
// sequence (its lead byte and the continuation bytes after it), an overlong
// form, an encoded surrogate or a value past U+10FFFF becomes one U+FFFD.
// One decoder on every platform, so a list file means the same everywhere.
std::wstring Utf8ToWide(const char* bytes, size_t count);
std::string WideToUtf8(const std::wstring& text);

// Equal ignoring letter case: the same length, and each UTF-16 unit (each
// character on Linux) the same after the upcase table of common/upcase.h,
// as NTFS matches names. The same answer on every platform; characters
// outside the Basic Multilingual Plane are compared as they are.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);

// `value` in decimal digits. Unlike std::to_wstring it needs no C library
// formatter, which would add tens of kilobytes to every program.
std::wstring DecimalText(uint64_t value);

// Replaces every occurrence of `what` in `text` by `with`.
void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with);

}  // namespace sfx
