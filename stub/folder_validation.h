// Whether the stub may unpack into the folder the user typed or picked.
// Decided before anything is extracted.
#pragma once
#include <string>

#include "stub/stub_state.h"

namespace sfx {

// The form of an unpack folder: a letter A to Z (either case) followed by
// ":\", or a network path "\\server\share..." with a server and a share
// name. A drive-relative text such as "E:" or "C:foo" names the current
// folder of that drive and is refused.
bool HasUnpackFolderForm(const std::wstring& text);

// True when `text` has the form and its levels, opened one at a time from
// the volume root (OpenFolderChain), are real folders, or trusted links to
// them, as far as they exist: a level that is another user's link, or a
// file, refuses the text. Nothing is created. The stub's typed-folder check
// (the unpack dialog's, and any other way a folder text reaches the stub).
bool CanUnpackInto(const std::wstring& text);

// CanUnpackInto; when it fails, message 15 with the error icon is shown.
bool ValidateFolder(const StubState& state, const std::wstring& text);

}  // namespace sfx
