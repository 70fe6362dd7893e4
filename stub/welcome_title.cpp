/*
 * Builds the welcome line and decides by measuring whether the name needs a line of its own.
 * FitWelcomeTitle composes the one-line form first and asks ComposeWelcomeTitle for the broken
 * form only when that is too wide.
 */
#include "stub/welcome_title.h"

#include "common/text.h"
#include "common/unique_handle.h"
#include "framework/strings.h"
#include "stub/resource.h"

namespace sfx {

std::wstring ComposeWelcomeTitle(const std::wstring& welcomeText, const std::wstring& displayName,
                                 bool breakBeforeName) {
  if (!breakBeforeName) return ReplacePlaceholders(welcomeText, displayName);
  std::wstring text = welcomeText;
  const std::wstring broken = L"\n" + displayName;
  // The blank goes with the placeholder: "Welcome to %1" and "Demo" give "Welcome to", a line feed
  // and "Demo", with no blank left at the line's end.
  if (text.find(L" %1") != std::wstring::npos)
    ReplaceAll(text, L" %1", broken);
  else
    ReplaceAll(text, L"%1", broken);
  return text;
}

std::wstring FitWelcomeTitle(const std::wstring& displayName, HFONT font, int labelWidth) {
  const std::wstring welcomeText = LoadStringResource(IDS_WELCOME);
  const std::wstring oneLine = ComposeWelcomeTitle(welcomeText, displayName, false);

  UniqueMemoryDc dc(CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr));
  if (!dc) return oneLine;
  HGDIOBJ previous = SelectObject(dc.get(), font);
  SetTextJustification(dc.get(), 0, 0);
  SIZE size{};
  const bool measured = GetTextExtentPoint32W(dc.get(), oneLine.c_str(),
                                              static_cast<int>(oneLine.size()), &size) != 0;
  // The font belongs to the caller, so it is taken out of the context before that is deleted.
  SelectObject(dc.get(), previous);

  // For a label 300 wide, a text of 298 stays on one line and 299 breaks.
  if (measured && size.cx > labelWidth - 2)
    return ComposeWelcomeTitle(welcomeText, displayName, true);
  return oneLine;
}

}  // namespace sfx
