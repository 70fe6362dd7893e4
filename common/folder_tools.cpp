#include "common/folder_tools.h"

#include <windows.h>

#include <vector>

#include "common/handle_files.h"
#include "common/unique_handle.h"

namespace sfx {

namespace {

constexpr wchar_t kExtendedPrefix[] = L"\\\\?\\";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

bool IsGoneError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsLinkAttributes(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsFolderAttributes(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Deletes the listed non-folder or link `item` of the held folder `parent`.
// Whatever stands at its name now is opened as itself, never followed: a
// link is removed as the link, and a folder that took its place since the
// listing goes only when empty.
bool DeleteListedLeaf(HANDLE parent, const ListedItem& item) {
  if (!IsFolderAttributes(item.attributes)) {
    // The usual case, a plain file: one open that deletes it on close.
    if (OpenChild(parent, item.name, ChildOpen::kDeleteFile, DELETE, kShareAll)) return true;
    if (IsGoneError(GetLastError())) return true;
  }
  // A folder link, a read-only file, or a name that changed since.
  UniqueFileHandle leaf = OpenChild(parent, item.name, ChildOpen::kExisting,
                                    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll);
  if (!leaf) return IsGoneError(GetLastError());
  return DeleteByHandle(leaf.get());
}

// Opens a folder to empty it: with DELETE access when others let us, else
// (someone holds it without delete sharing, for instance as their current
// directory) for listing only, so that at least its content goes.
// `*deletable` says which.
UniqueFileHandle OpenFolderLevel(HANDLE parent, const std::wstring& name, bool* deletable) {
  *deletable = true;
  UniqueFileHandle folder = OpenChild(parent, name, ChildOpen::kExisting, kFolderAccess, kShareAll);
  if (folder || GetLastError() != ERROR_SHARING_VIOLATION) return folder;
  *deletable = false;
  return OpenChild(parent, name, ChildOpen::kExisting, kFolderAccess & ~DELETE, kShareAll);
}

// Empties the real folder held by `root`. Depth first without recursion, so
// that a deep tree cannot exhaust the thread's stack. Every level is opened
// relative to the level above it, checked to be the folder that was listed
// (a link or another folder put in its place since is never entered),
// listed once through its handle and held until all below it has been
// tried; then it is deleted through that same handle. No path is looked up
// twice, so nothing renamed or swapped meanwhile redirects a deletion.
}  // namespace

bool EmptyHeldFolder(HANDLE root) {
  struct Level {
    UniqueFileHandle owner;  // empty for the root, which the caller holds
    HANDLE handle;
    bool deletable;
    std::vector<ListedItem> items;
    size_t next;
  };
  std::vector<Level> levels;
  levels.push_back({UniqueFileHandle(), root, false, {}, 0});
  bool complete = ListHeldFolder(root, &levels.back().items);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.items.size()) {
      if (levels.size() > 1 && !(level.deletable && DeleteByHandle(level.handle))) complete = false;
      levels.pop_back();  // closing the handle completes a deletion without POSIX semantics
      continue;
    }
    const ListedItem item = level.items[level.next++];
    if (!IsFolderAttributes(item.attributes) || IsLinkAttributes(item.attributes)) {
      if (!DeleteListedLeaf(level.handle, item)) complete = false;
      continue;
    }
    Level child{UniqueFileHandle(), nullptr, false, {}, 0};
    child.owner = OpenFolderLevel(level.handle, item.name, &child.deletable);
    if (!child.owner) {
      if (!IsGoneError(GetLastError())) complete = false;
      continue;
    }
    HandleNode node;
    if (!QueryHandleNode(child.owner.get(), &node) || !node.isFolder() || node.isLink() ||
        (item.id != 0 && node.id != item.id)) {
      // Swapped since the listing. Removed only when the handle is the link
      // itself; a handle that reached something else is left alone.
      if (!(child.deletable && node.isLink() && DeleteByHandle(child.owner.get()))) complete = false;
      continue;
    }
    if (!child.deletable) complete = false;
    child.handle = child.owner.get();
    if (!ListHeldFolder(child.handle, &child.items)) complete = false;
    levels.push_back(std::move(child));
  }
  return complete;
}

namespace {

// Opens the folder (or whatever else) at `path` as itself; `*deletable` as
// for OpenFolderLevel.
UniqueFileHandle OpenTopLevel(const std::wstring& path, bool* deletable) {
  *deletable = true;
  UniqueFileHandle top = OpenFolderNotFollowed(path, kShareAll, true);
  if (top || GetLastError() != ERROR_SHARING_VIOLATION) return top;
  *deletable = false;
  return OpenFolderNotFollowed(path, kShareAll, false);
}

// Whether the open `top` may be listed: a real folder, and not shown as a
// link by the path's attributes either (a system may show a link of its own
// kind only there).
bool IsRealFolderHandle(HANDLE top, DWORD pathAttributes) {
  HandleNode node;
  return !IsLinkAttributes(pathAttributes) && QueryHandleNode(top, &node) && node.isFolder() &&
         !node.isLink();
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return path;
  const DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (units == 0) return std::wstring();
  std::wstring full(units, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), units, &full[0], nullptr);
  if (length == 0 || length >= units) return std::wstring();
  full.resize(length);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return full;
}

std::wstring ExtendedPath(const std::wstring& path) {
  if (path.empty() || path.compare(0, 4, kExtendedPrefix) == 0) return path;
  const std::wstring full = FullPath(path);
  if (full.empty()) return full;
  if (full.compare(0, 2, L"\\\\") == 0) return std::wstring(kExtendedPrefix) + L"UNC" + full.substr(1);
  return kExtendedPrefix + full;
}

int DeleteFolderTree(const std::wstring& folder) {
  const std::wstring root = ExtendedPath(folder);
  if (root.empty()) return -1;
  const DWORD attributes = GetFileAttributesW(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsGoneError(GetLastError()) ? 0 : -1;
  bool deletable = false;
  UniqueFileHandle top = OpenTopLevel(root, &deletable);
  if (!top) return IsGoneError(GetLastError()) ? 0 : -1;
  // Listing a link would list its target.
  if (!IsRealFolderHandle(top.get(), attributes)) return -1;
  return EmptyHeldFolder(top.get()) ? 0 : -1;
}

bool RemoveTree(const std::wstring& path) {
  const std::wstring target = ExtendedPath(path);
  if (target.empty()) return false;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsGoneError(GetLastError());
  {
    bool deletable = false;
    UniqueFileHandle top = OpenTopLevel(target, &deletable);
    if (!top) return IsGoneError(GetLastError());
    if (IsRealFolderHandle(top.get(), attributes)) EmptyHeldFolder(top.get());
    // A file, a link (as itself) or the emptied folder.
    if (deletable) DeleteByHandle(top.get());
  }  // closed: a deletion without POSIX semantics happens here
  return GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
         IsGoneError(GetLastError());
}

bool StartHeldTree(UniqueFileHandle parent, const std::wstring& name, const std::wstring& path,
                   HANDLE folder, HeldTree* tree) {
  tree->parent = std::move(parent);
  tree->name = name;
  tree->path = path;
  tree->identified = HandleIdentity(folder, &tree->identity);
  return tree->identified;
}

namespace {

// The folder of `tree` opened again relative to its parent with `access`;
// `*other` is set when its name now holds something else.
UniqueFileHandle ReopenHeldTree(const HeldTree& tree, ACCESS_MASK access, DWORD share, bool* other) {
  *other = false;
  UniqueFileHandle again = OpenChild(tree.parent.get(), tree.name, ChildOpen::kExisting, access, share);
  if (!again) {
    *other = IsGoneError(GetLastError());
    return again;
  }
  FileIdentity identity;
  if (!HandleIdentity(again.get(), &identity) || identity != tree.identity) {
    *other = true;
    return UniqueFileHandle();
  }
  return again;
}

}  // namespace

bool RemoveHeldTree(HeldTree& tree) {
  if (!tree.valid()) return true;
  if (!tree.deletable) {
    // A hold without DELETE access (the setup program's current folder
    // cannot share with one) refuses this process's own DELETE open too.
    tree.held.reset();
    bool other = false;
    UniqueFileHandle again = ReopenHeldTree(tree, kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, &other);
    if (other) return true;  // not ours at that name any more: nothing to remove there
    if (!again) {
      // Someone still has it as their current folder: its content goes at
      // least, and the folder is held again meanwhile.
      tree.held = ReopenHeldTree(tree, kFolderAccess & ~DELETE, kShareAll, &other);
      if (other) return true;
      if (tree.held) EmptyHeldFolder(tree.held.get());
      return false;
    }
    tree.held = std::move(again);
    tree.deletable = true;
  }
  if (!EmptyHeldFolder(tree.held.get()) || !DeleteByHandle(tree.held.get())) return false;
  // Without POSIX semantics the name goes when the last handle closes.
  tree.held.reset();
  tree.deletable = false;
  bool other = false;
  UniqueFileHandle left = ReopenHeldTree(tree, FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, &other);
  return other;
}

bool HeldTreePathIsTrue(HeldTree& tree) {
  if (!tree.valid()) return false;
  if (!tree.held) {
    bool other = false;
    tree.held = ReopenHeldTree(tree, FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, &other);
    tree.deletable = false;
    if (!tree.held) return false;
  }
  return PathLeadsTo(tree.path, tree.held.get());
}

std::wstring ExpandToLongPath(const std::wstring& path) {
  size_t slash = path.find(L'\\');
  if (slash == std::wstring::npos) return path;
  std::wstring result = path.substr(0, slash + 1);
  std::wstring sofar = result;
  size_t start = slash + 1;
  while (start < path.size()) {
    size_t end = path.find(L'\\', start);
    std::wstring component = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (component.find_first_of(L"*?") != std::wstring::npos) return path;
    sofar += component;
    WIN32_FIND_DATAW data;
    UniqueFindHandle find(FindFirstFileW(sofar.c_str(), &data));
    if (!find) return path;
    result += data.cFileName;
    if (end == std::wstring::npos) break;
    result += L'\\';
    sofar += L'\\';
    start = end + 1;
  }
  return result.size() < MAX_PATH ? result : path;
}

}  // namespace sfx
