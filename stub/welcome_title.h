// The welcome line of the unpack dialog: string 2 with the display name, the
// name moved to a second line when the line would not fit its label.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

// `welcomeText` (string 2, holding "%1") with the display name. When
// `breakBeforeName`, " %1" becomes a line feed and the name; a text without a
// blank before the placeholder (Chinese, Japanese) breaks directly before the
// name.
std::wstring ComposeWelcomeTitle(const std::wstring& welcomeText, const std::wstring& displayName,
                                 bool breakBeforeName);

// String 2 with `displayName`, measured in `font` on the display; broken
// before the name when wider than `labelWidth` less 2 pixels. When the
// measurement fails the one-line text is kept.
std::wstring FitWelcomeTitle(const std::wstring& displayName, HFONT font, int labelWidth);

}  // namespace sfx
