// The folder an extraction writes into is always one this run creates, so
// that removing it afterwards never touches files that were there before.
// It may lie where other users can create things (the system's temporary
// folder when run as SYSTEM, a drive's root or a folder the user picked), so
// the folders above it are opened level by level without following another
// user's link (OpenFolderChain), it is created relative to the last of them
// with its own ACL in the creating call, and held open from then on.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/folder_tools.h"
#include "common/unique_handle.h"

namespace sfx {

// How many numbered names ("<name> (2)" to "<name> (9)") are tried before
// a name of the run's own that no one can guess.
constexpr int kLastUnpackFolderNumber = 9;

// A folder this run created, held open.
struct UnpackFolder {
  std::wstring path;  // empty when none was created
  // Open without delete sharing: while it is held, neither the folder nor
  // any folder above it can be renamed, deleted or replaced by a link. Opened
  // with the access that creating and listing inside it take, without
  // DELETE: a program started with it as its current folder opens that
  // without delete sharing.
  UniqueFileHandle held;
  // What the clean-up removes: the outermost folder this run made on the
  // way (the folder itself, or the first missing level of a typed path that
  // this run created), with the folder it was made in.
  HeldTree cleanup;
  // The levels this run made between `cleanup` and the folder, held.
  std::vector<UniqueFileHandle> levels;
  bool created() const { return held.valid(); }
};

// What CreateNewUnpackFolder holds the folder with.
constexpr ACCESS_MASK kUnpackFolderAccess = FILE_LIST_DIRECTORY | FILE_ADD_FILE |
                                            FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE |
                                            FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kUnpackFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The name tried after the numbered ones: "<leaf> (<run name>-<16 random
// hex digits>)".
std::wstring UnguessableFolderName(const std::wstring& leaf);

// Creates `chosen` and returns it held. The folders above it are opened
// with OpenFolderChain (nothing, when a level is another user's link or not
// a folder); missing ones are created with `security` and held, the first
// of them becoming the clean-up root. When something already stands at
// `chosen`, creates the first free of "<chosen> (2)" to "<chosen> (9)"
// beside it instead, then UnguessableFolderName. Trailing backslashes of
// `chosen` are dropped first. `security` is the ACL in the system's
// descriptor text form (secure_folder.h), set in the creating call; null
// keeps what the parent passes on. Nothing when no folder could be created.
UnpackFolder CreateNewUnpackFolder(const std::wstring& chosen, const wchar_t* security = nullptr);

}  // namespace sfx
