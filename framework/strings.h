// Texts from the program's string table. The system's resource loader picks
// the table of the user's language; the program never chooses one itself.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

// String `id` of this program's string table, whatever its length; empty
// when there is none.
std::wstring LoadStringResource(UINT id);

// `text` with every "%1", "%2" and "%3" replaced by `first`, `second` and
// `third`. One pass from left to right: a placeholder inside an inserted
// argument stays as it is. Any other "%" is kept.
std::wstring ReplacePlaceholders(const std::wstring& text, const std::wstring& first,
                                 const std::wstring& second = {},
                                 const std::wstring& third = {});

// LoadStringResource followed by ReplacePlaceholders.
std::wstring LoadFormattedString(UINT id, const std::wstring& first,
                                 const std::wstring& second = {},
                                 const std::wstring& third = {});

// The system's text for error `error` (FormatMessageW, in the user's
// language), without its closing line break; "Error <number>" when the
// system has none.
std::wstring SystemErrorText(DWORD error);

}  // namespace sfx
