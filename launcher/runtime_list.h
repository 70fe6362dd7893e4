// The private runtime's file list (resource 2000): 8-bit text in code page
// 1252, one path relative to the runtime folder per line, each line ended by
// CR LF. Line n names the content of resource 2001 + n.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace sfx {

// The longest list the launcher reads, in bytes (its text buffer holds 29,999
// with the terminator).
constexpr size_t kRuntimeListBytes = 29998;

// `length` bytes of `text` converted with `codePage`; empty for an empty text.
std::wstring AnsiToWide(const char* text, size_t length, UINT codePage);

// The lines of a list stored as `size` bytes at `bytes`. The text ends at its
// first zero byte or at `size`; every CR LF ends a line, empty lines
// included, and a last line without CR LF counts as well. False when the text
// is longer than kRuntimeListBytes: a list cut short would pair the wrong
// resources with the names.
bool ReadRuntimeList(const void* bytes, size_t size, std::vector<std::wstring>* lines);

// Whether `line` may be written below the runtime folder. The list is outside
// input, checked with the same rules as a package's entry names
// (IsSafeEntryName). The empty line names the runtime folder itself and is
// allowed.
bool IsRuntimeFileName(const std::wstring& line);

}  // namespace sfx
