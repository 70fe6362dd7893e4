// The shell's folder picker as the unpack dialog's Browse uses it.
#pragma once
#include <string>

namespace sfx {

// Opens SHBrowseForFolderW without an owner (the calling dialog stays usable),
// rooted at the whole shell namespace, title " ", file-system folders only,
// new dialog style. Returns the picked folder's path; empty on Cancel or when
// the pick has no file-system path. Initialises COM for the thread first and
// leaves it initialised.
std::wstring PickFolder();

}  // namespace sfx
