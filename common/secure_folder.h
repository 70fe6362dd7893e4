// Folders a run creates for itself where other users may also create things
// (the system's temporary folder, a shared TMP): made with an ACL of the
// caller's choosing instead of the shared parent's, and checked to be what
// they seem. Windows only.
#pragma once
#include <windows.h>

#include <string>

#include "common/unique_handle.h"

namespace sfx {

// Creates the folder `path` (its parent must exist) with the security
// descriptor `security`, in the system's descriptor text form; null keeps
// the ACL the parent passes on. Fails, leaving the thread's last-error value
// set, when anything already stands at `path` (ERROR_ALREADY_EXISTS): a
// place that someone else made first is never taken as this run's.
bool CreateFolderWithSecurity(const std::wstring& path, const wchar_t* security);

// Creates the folder `name` (one level) inside the open folder `parent` with
// the descriptor `security` (descriptor text; null keeps what the parent
// passes on) in the same call, and returns it open with `access` and
// `share`: there is no moment when the folder exists with another ACL or
// without this handle. Invalid, with the thread's last-error value set
// (ERROR_ALREADY_EXISTS when anything stands at `name`), when it fails.
UniqueFileHandle CreateHeldFolder(HANDLE parent, const std::wstring& name, const wchar_t* security,
                                  ACCESS_MASK access, DWORD share);

// The descriptor text of a work folder of an elevated run in a shared place:
// protected (P) from the parent's ACL; administrators and SYSTEM full
// control, users read and execute; files and folders made inside inherit it
// (OICI).
constexpr wchar_t kAdminOwnedFolderSecurity[] =
    L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)";

// Whether `path` is a real folder: the entry itself (opened without following
// a link) is a folder without a reparse point, and following the path leads
// to that same entry. The attribute alone is not trusted, since a system may
// show a link of its own kind as a plain folder.
bool IsRealFolder(const std::wstring& path);

// The descriptor text of a folder for this process's user alone: protected
// from the parent's ACL, full control for the process token's user, SYSTEM
// and the administrators (who may take any file anyway, and whose log-on
// runs the RunOnce clean-up command), passed on to everything made inside.
// Empty when the token's user cannot be read.
std::wstring UserOnlySecurity();

}  // namespace sfx
