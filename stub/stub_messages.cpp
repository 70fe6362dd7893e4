/*
 * Builds a message from the string table, logs it, and shows it unless the run is silent.
 */
#include "stub/stub_messages.h"

#include "framework/message_box.h"
#include "framework/strings.h"

namespace sfx {

int ShowStubMessage(const StubState& state, UINT stringId, UINT type,
                    const std::vector<std::wstring>& args) {
  // Callers may pass fewer than three arguments; a missing one becomes empty text.
  auto arg = [&args](size_t i) { return i < args.size() ? args[i] : std::wstring(); };
  const std::wstring text =
      ReplacePlaceholders(LoadStringResource(stringId), arg(0), arg(1), arg(2));
  state.log.Line(L"message: " + text);
  // The mask drops icon and default-button bits, leaving only the button set to compare.
  if (state.silent) return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  return ShowMessageBox(GetActiveWindow(), text, state.appTitle, type);
}

}  // namespace sfx
