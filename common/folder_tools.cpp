#include "common/folder_tools.h"

#include <windows.h>

#include <vector>

#include "common/unique_handle.h"

namespace sfx {

namespace {

constexpr wchar_t kExtendedPrefix[] = L"\\\\?\\";

bool IsGoneError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

struct Item {
  std::wstring name;
  DWORD attributes;
};

// Every entry of `folder` (extended form) but "." and "..", read in one pass
// and closed again before anything is deleted. False when the folder cannot
// be listed.
bool ListFolder(const std::wstring& folder, std::vector<Item>* items) {
  WIN32_FIND_DATAW data;
  const wchar_t* pattern = folder.back() == L'\\' ? L"*" : L"\\*";
  UniqueFindHandle find(FindFirstFileW((folder + pattern).c_str(), &data));
  if (!find) return GetLastError() == ERROR_FILE_NOT_FOUND;  // empty, as some systems say
  do {
    if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
      items->push_back({data.cFileName, data.dwFileAttributes});
  } while (FindNextFileW(find.get(), &data));
  return GetLastError() == ERROR_NO_MORE_FILES;
}

bool IsLinkAttributes(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsFolderAttributes(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Removes a file or a link (extended path); a link to a folder is removed as
// a folder entry, which never touches its target.
bool DeleteLeaf(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  const bool deleted = IsFolderAttributes(attributes) ? RemoveDirectoryW(path.c_str()) != 0
                                                      : DeleteFileW(path.c_str()) != 0;
  return deleted || IsGoneError(GetLastError());
}

bool RemoveEmptiedFolder(const std::wstring& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return RemoveDirectoryW(path.c_str()) != 0 || IsGoneError(GetLastError());
}

// Empties the real folder `root` (extended path). Depth first without
// recursion, so that a deep tree cannot exhaust the thread's stack: each
// folder is listed once when first reached and removed once when all below
// it has been tried.
bool EmptyFolder(const std::wstring& root) {
  struct Pending {
    std::wstring path;
    DWORD attributes;
    bool listed;
  };
  std::vector<Pending> pending = {{root, 0, false}};
  bool complete = true;
  while (!pending.empty()) {
    if (pending.back().listed) {
      const Pending done = pending.back();
      pending.pop_back();
      if (!pending.empty() && !RemoveEmptiedFolder(done.path, done.attributes)) complete = false;
      continue;
    }
    pending.back().listed = true;
    const std::wstring folder = pending.back().path;
    // A folder swapped for a link since its parent was listed is removed as
    // the link it now is, never listed.
    const DWORD now = GetFileAttributesW(folder.c_str());
    if (pending.size() > 1 && now != INVALID_FILE_ATTRIBUTES && IsLinkAttributes(now)) {
      pending.pop_back();
      if (!DeleteLeaf(folder, now)) complete = false;
      continue;
    }
    std::vector<Item> items;
    if (!ListFolder(folder, &items)) {
      complete = false;
      continue;
    }
    for (const Item& item : items) {
      const std::wstring path = folder + (folder.back() == L'\\' ? L"" : L"\\") + item.name;
      if (IsFolderAttributes(item.attributes) && !IsLinkAttributes(item.attributes)) {
        pending.push_back({path, item.attributes, false});
      } else if (!DeleteLeaf(path, item.attributes)) {
        complete = false;
      }
    }
  }
  return complete;
}

}  // namespace

std::wstring ExtendedPath(const std::wstring& path) {
  if (path.empty() || path.compare(0, 4, kExtendedPrefix) == 0) return path;
  const DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (units == 0) return std::wstring();
  std::wstring full(units, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), units, &full[0], nullptr);
  if (length == 0 || length >= units) return std::wstring();
  full.resize(length);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.compare(0, 2, L"\\\\") == 0) return std::wstring(kExtendedPrefix) + L"UNC" + full.substr(1);
  return kExtendedPrefix + full;
}

int DeleteFolderTree(const std::wstring& folder) {
  const std::wstring root = ExtendedPath(folder);
  if (root.empty()) return -1;
  const DWORD attributes = GetFileAttributesW(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsGoneError(GetLastError()) ? 0 : -1;
  // Listing a link would list its target.
  if (IsLinkAttributes(attributes) || !IsFolderAttributes(attributes)) return -1;
  return EmptyFolder(root) ? 0 : -1;
}

bool RemoveTree(const std::wstring& path) {
  const std::wstring target = ExtendedPath(path);
  if (target.empty()) return false;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsGoneError(GetLastError());
  if (IsLinkAttributes(attributes) || !IsFolderAttributes(attributes)) {
    DeleteLeaf(target, attributes);
  } else {
    EmptyFolder(target);
    RemoveEmptiedFolder(target, attributes);
  }
  return GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
         IsGoneError(GetLastError());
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
