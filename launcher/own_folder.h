// The launcher's write-out places (the private runtime's folder and the run's
// folder for the wizard files) lie in the system's temporary folder, where
// every user may create folders, files and links. Before anything is written
// there, the place is made this run's own.
#pragma once
#include <string>

namespace sfx {

// Removes whatever stands at `folder` (a folder with its content, a file, or
// a link, which is removed itself and never followed), creates the folder
// anew with an ACL of its own (administrators and SYSTEM full control, users
// read and execute, nothing inherited from the shared parent; files and
// folders made inside inherit it) and checks that it is a real folder and not
// a link. False when any step fails: then nothing may be written there or
// started from there.
bool MakeOwnFolder(const std::wstring& folder);

// The ACL MakeOwnFolder gives, in the system's descriptor text form.
extern const wchar_t kOwnFolderSecurity[];

}  // namespace sfx
