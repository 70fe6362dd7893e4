// Folder helpers of the stub and the launcher (Windows only).
#pragma once
#include <windows.h>

#include <string>

#include "common/handle_files.h"
#include "common/unique_handle.h"

namespace sfx {

// A folder this run created and holds until it is gone. It is removed
// through handles alone, reopened (when it must be) relative to the real
// folder it was made in and checked to be the same folder: no path is
// looked up again, so a link or a rename on the way cannot send the removal
// elsewhere.
struct HeldTree {
  std::wstring path;         // its path, for a RunOnce command only
  UniqueFileHandle parent;   // the folder it was made in, held (all sharing)
  std::wstring name;         // its name in `parent`
  FileIdentity identity;     // which folder it is
  bool identified = false;
  // The folder itself, held without delete sharing; with DELETE access when
  // `deletable`. Empty while another owner (the caller) holds it.
  UniqueFileHandle held;
  bool deletable = false;
  bool valid() const { return parent.valid() && identified; }
};

// Fills `tree` for the folder `folder` (open) made as `name` in `parent`.
// False when the folder's identity cannot be read.
bool StartHeldTree(UniqueFileHandle parent, const std::wstring& name, const std::wstring& path,
                   HANDLE folder, HeldTree* tree);

// One attempt to remove `tree` with everything in it: the folder is opened
// with DELETE access relative to its parent unless it is already (when the
// caller's hold has to go for it, the caller lets it go first), emptied and
// deleted through that handle. True when nothing of it is left at its name;
// also true, touching nothing, when its name now holds another folder or
// nothing (it was moved away by someone allowed to).
bool RemoveHeldTree(HeldTree& tree);

// Whether `tree.path`, followed as a command would follow it, still leads
// to the folder `tree` is (held again for the check when the caller let it
// go).
bool HeldTreePathIsTrue(HeldTree& tree);

// `path` in the form that reaches every name the file system can hold:
// "\\?\C:\..." or "\\?\UNC\server\share\...". Relative parts, "." and ".."
// and forward slashes are resolved first, since the extended form takes the
// text literally. A path already in that form is returned unchanged; an
// empty one stays empty.
std::wstring ExtendedPath(const std::wstring& path);

// `path` as a full path in the ordinary form, the way the system reads it:
// relative parts, "." and "..", forward slashes, and dots and blanks that
// end the last level resolved; no trailing backslash but after a drive
// ("C:\"). Empty when it cannot be resolved.
std::wstring FullPath(const std::wstring& path);

// Deletes everything inside `folder` (not the folder itself). Works through
// extended paths, so names ending in a dot or a blank, device-like names and
// paths beyond 259 characters are deleted like any other. Links (junctions,
// symbolic links and other reparse points) are removed themselves; what they
// point to is never entered. Read-only files are deleted too. Each folder is
// listed once and each entry tried once, so the call always ends; an entry
// that cannot be deleted is passed over and the rest still goes. Returns 0
// when nothing is left (also for a missing folder), -1 when something stays,
// the folder cannot be listed, or `folder` is itself a link (nothing is
// touched then).
int DeleteFolderTree(const std::wstring& folder);

// DeleteFolderTree for a folder held open (with FILE_LIST_DIRECTORY): its
// content goes, found and deleted through that handle alone. True when
// nothing is left.
bool EmptyHeldFolder(HANDLE folder);

// Removes whatever stands at `path`: a folder with everything in it, a file,
// or a link (the link itself). True when nothing is at `path` afterwards.
bool RemoveTree(const std::wstring& path);

// `path` with every component after the first in its long form as the file
// system lists it (8.3 short names become long names). Returns `path`
// unchanged when a component cannot be looked up, holds a wildcard, or the
// result would not fit 259 characters.
std::wstring ExpandToLongPath(const std::wstring& path);

}  // namespace sfx
