// Folders a run creates for itself where other users may also create things
// (the system's temporary folder, a shared TMP): made with an ACL of the
// caller's choosing instead of the shared parent's, and checked to be what
// they seem. Windows only.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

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

// What a work folder's ACL depends on in the process token.
struct TokenFacts {
  // An administrator's full token or SYSTEM: what the run makes is closed
  // to the user's own unelevated processes as well.
  bool elevated = true;
  std::wstring userSid;  // the token's user, descriptor text form; empty when unreadable
};
TokenFacts ProcessTokenFacts();

// The descriptor text of a work folder the run makes where others may reach:
// kAdminOwnedFolderSecurity for an elevated run; a run without elevation (a
// standard user's, UAC off, a limited account) gets full control for its
// own user beside them, or it could not write into the folder it made.
std::wstring WorkFolderSecurity(const TokenFacts& token);
// The same for this process.
std::wstring WorkFolderSecurity();

// Whether a link (reparse point) owned by `owner` may be followed on the way
// to a folder an elevated run works in: only the administrators, SYSTEM and
// TrustedInstaller own links no other user could have made or can retarget.
bool IsTrustedLinkOwner(PSID owner);

// A full path opened level by level (OpenFolderChain).
enum class ChainStatus {
  kOpened,   // every level is a real folder (or a trusted link to one)
  kMissing,  // the levels from `missingLevels` on do not exist
  kRefused,  // a level is a link another user could own, a file, or cannot be opened
};
struct FolderChain {
  ChainStatus status = ChainStatus::kRefused;
  std::wstring path;   // the levels opened, as a full path (no trailing backslash but "C:\")
  UniqueFileHandle last;  // the deepest level opened, held; valid unless kRefused
  std::vector<std::wstring> missingLevels;  // names below `path` that do not exist (kMissing)
};

// Opens the full path `path` ("C:\a\b", "\\server\share\a"; relative
// parts resolved first) from its volume root or share, one level at a time,
// each relative to the handle of the level above, by its name and without
// following a link: a level that is a link whose owner IsTrustedLinkOwner
// refuses is never entered (kRefused), a trusted one is followed. A level
// whose handle's final path is not its parent's final path and its own name
// (a link the system does not show as one) counts as such a link. Every
// level's handle shares all access, the last is kept; no folder on the way
// can be swapped for a link between the check and the use of the handle.
FolderChain OpenFolderChain(const std::wstring& path);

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
