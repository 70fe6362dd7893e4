// The folder an extraction writes into is always one this run creates, so
// that removing it afterwards never touches files that were there before.
// It may lie where other users can create things (the system's temporary
// folder when run as SYSTEM, a drive's root the user picked), so it is
// created with its own ACL in the creating call and held open from then on.
#pragma once
#include <windows.h>

#include <string>

#include "common/unique_handle.h"

namespace sfx {

// How many numbered names ("<name> (2)" to "<name> (999)") are tried.
constexpr int kLastUnpackFolderNumber = 999;

// A folder this run created, held open.
struct UnpackFolder {
  std::wstring path;  // empty when none was created
  // Open without delete sharing: while it is held, neither the folder nor
  // any folder above it can be renamed, deleted or replaced by a link. Opened
  // with the access that creating and listing inside it take.
  UniqueFileHandle held;
  bool created() const { return held.valid(); }
};

// What CreateNewUnpackFolder holds the folder with.
constexpr ACCESS_MASK kUnpackFolderAccess = FILE_LIST_DIRECTORY | FILE_ADD_FILE |
                                            FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE |
                                            FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kUnpackFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Creates `chosen` (its parent must exist) and returns it held; when
// something already stands there, creates the first free of
// "<chosen> (2)", "<chosen> (3)", ... beside it instead. Trailing
// backslashes of `chosen` are dropped first. `security` is the new folder's
// ACL in the system's descriptor text form (secure_folder.h), set in the
// creating call; null keeps what the parent passes on. Nothing when no
// folder could be created: a failure other than "already exists", or every
// numbered name taken.
UnpackFolder CreateNewUnpackFolder(const std::wstring& chosen, const wchar_t* security = nullptr);

}  // namespace sfx
