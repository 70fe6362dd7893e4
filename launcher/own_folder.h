// The launcher's write-out places (the private runtime's folder and the run's
// folder for the wizard files) lie in the system's temporary folder, where
// every user may create folders, files and links. Each has a name of this
// run's own and is created new, closed to other users.
#pragma once
#include <string>

#include "common/secure_folder.h"

namespace sfx {

// Creates the folder `folder` anew with an ACL of its own (administrators
// and SYSTEM full control, users read and execute, nothing inherited from
// the shared parent; files and folders made inside inherit it) and checks
// that it is a real folder and not a link. Whatever already stands at
// `folder` (a folder, a file, a link) is left as it is and gives false: it
// belongs to someone else, so nothing may be written there, started from
// there or removed.
bool CreateOwnFolder(const std::wstring& folder);

// The ACL CreateOwnFolder gives, in the system's descriptor text form: the
// one of every elevated work folder in a shared place.
constexpr const wchar_t* kOwnFolderSecurity = kAdminOwnedFolderSecurity;

}  // namespace sfx
