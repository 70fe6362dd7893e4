// Message boxes of the stub: a string of the stub's table with its
// placeholders filled in, captioned with the application title.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "stub/stub_state.h"

namespace sfx {

// Shows string `stringId` with every "%1", "%2", "%3" replaced by args[0..2],
// captioned state.appTitle and owned by the program's active window.
// MB_ICONEXCLAMATION is added when `type` names no icon. Returns the
// MessageBoxW result. The text also goes to the run's log when there is one;
// in a silent run it goes only there, and the result is IDOK (IDNO for a
// question: nothing is stopped on a question no one saw).
int ShowStubMessage(const StubState& state, UINT stringId, UINT type,
                    const std::vector<std::wstring>& args = {});

}  // namespace sfx
