// The launcher's write-out places (the private runtime's folder and the run's
// folder for the wizard files) lie in the system's temporary folder, where
// every user may create folders, files and links. Each has a name of this
// run's own and is created new, closed to other users, relative to the
// handle of its parent, and held until it is removed.
#pragma once
#include <string>

#include "common/folder_tools.h"
#include "common/secure_folder.h"

namespace sfx {

// Creates the folder `folder` anew with the ACL of a work folder
// (WorkFolderSecurity: administrators and SYSTEM full control, users read
// and execute, nothing inherited from the shared parent; files and folders
// made inside inherit it), inside its parent opened level by level without
// following another user's link (OpenFolderChain), and holds it in `*tree`
// without delete sharing. Whatever already stands at
// `folder` (a folder, a file, a link) is left as it is and gives false: it
// belongs to someone else, so nothing may be written there, started from
// there or removed.
bool CreateOwnFolder(const std::wstring& folder, HeldTree* tree);

}  // namespace sfx
