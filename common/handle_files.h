// Files and folders reached through the handle of an open folder, one level
// at a time, with links never followed. Elevated programs work this way in
// places other users can reach: a name is looked up once, relative to a
// folder already held, so renaming a folder above it or swapping a folder
// for a link after a check cannot send the next step somewhere else.
// Windows only (the system's native file interface, which takes names
// literally: no device names, no trailing dots or blanks dropped).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_layer.h"
#include "common/unique_handle.h"

namespace sfx {

// What an open handle itself is: read from the handle, never from a path.
struct HandleNode {
  DWORD attributes = 0;
  uint64_t id = 0;  // the file system's number for the file, unique on its volume
  bool isFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  bool isLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};
bool QueryHandleNode(HANDLE handle, HandleNode* node);


// Whether `path`, followed as a program start or a current-folder change
// would follow it (links included), leads to the file `held` is open on.
// `path` is opened for attributes only, with every kind of sharing.
bool PathLeadsTo(const std::wstring& path, HANDLE held);

// The system's final path of the open `handle` ("\\?\C:\dir\name", the
// drive-letter form); empty where the system has no such query (before
// Windows Vista) or it fails.
std::wstring FinalPathOf(HANDLE handle);

// One item of a folder as its listing gave it.
struct ListedItem {
  std::wstring name;
  DWORD attributes = 0;
  uint64_t id = 0;  // 0 when the file system gives none
};

// Every item of the open folder `folder` (opened with FILE_LIST_DIRECTORY)
// but "." and "..", listed through the handle. False when it cannot be
// listed.
bool ListHeldFolder(HANDLE folder, std::vector<ListedItem>* items);

// What to do when opening a name inside a held folder.
enum class ChildOpen {
  kExisting,       // open what is there; fail when nothing is
  kFollowLink,     // open what is there, a link followed to what it points to
  kNewFile,        // create a file; fail when anything is there already
  kNewFolder,      // create a folder; fail when anything is there already
  // Open a file (or a file link) to delete it when the handle closes: one
  // round trip fewer than a separate disposition. Fails, deleting nothing,
  // for a folder or a folder link, and for a read-only file.
  kDeleteFile,
};

// Opens or creates the single-level `name` (no backslash, not "." or "..")
// inside the open folder `parent`. A link at `name` is opened as the link
// itself, never followed. `security` (may be null) is the descriptor of an
// item this call creates. `share` as for CreateFileW. On failure the handle
// is invalid and the thread's last-error value says why
// (ERROR_ALREADY_EXISTS when a kNew... name is taken).
UniqueFileHandle OpenChild(HANDLE parent, const std::wstring& name, ChildOpen how,
                           ACCESS_MASK access, DWORD share,
                           PSECURITY_DESCRIPTOR security = nullptr);

// Creates the file `relative` (levels separated by backslashes) new below
// the held folder `folder`, for writing and DELETE without sharing, creating its
// missing folders on the way; a folder on the way that exists is entered
// only when it is a real folder, never a link. Meant for a folder this run
// made and closed to others, where every existing level is its own.
// Invalid, with the thread's last-error value set, when it fails.
UniqueFileHandle CreateFileBelow(HANDLE folder, const std::wstring& relative);

// Opens what stands at `path` itself, a link at the last level as the link
// (never followed), with FILE_LIST_DIRECTORY and attribute access, DELETE
// access when `withDelete`, and the given sharing.
UniqueFileHandle OpenFolderNotFollowed(const std::wstring& path, DWORD share, bool withDelete);

// Deletes what `handle` is (opened with DELETE access; a link opened as
// itself is removed as the link): at once where the system removes names
// before the last handle closes (POSIX semantics), otherwise when the last
// handle closes. A read-only file is deleted too. True when the deletion
// was accepted.
bool DeleteByHandle(HANDLE handle);

}  // namespace sfx
