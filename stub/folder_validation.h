// Whether the stub may unpack into the folder the user typed or picked.
// Decided before anything is extracted.
#pragma once
#include <string>

#include "stub/stub_state.h"

namespace sfx {

// The form of an unpack folder: a network path ("\\..."), or a letter A to
// Z (either case) followed by ":".
bool HasUnpackFolderForm(const std::wstring& text);

// True when `text` has the form and names an existing folder or one that can
// be created. A folder created for this test is removed again, only its last
// level: parents created on the way stay.
bool CanUnpackInto(const std::wstring& text);

// CanUnpackInto; when it fails, message 15 with the error icon is shown.
bool ValidateFolder(const StubState& state, const std::wstring& text);

}  // namespace sfx
