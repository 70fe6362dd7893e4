#include "common/folder_tools.h"

#include <windows.h>

#include "common/unique_handle.h"

namespace sfx {

namespace {

// The first entry of `folder` other than "." and "..".
bool FirstEntry(const std::wstring& folder, WIN32_FIND_DATAW* data) {
  UniqueFindHandle find(FindFirstFileW((folder + L"\\*.*").c_str(), data));
  if (!find) return false;
  do {
    if (wcscmp(data->cFileName, L".") != 0 && wcscmp(data->cFileName, L"..") != 0) return true;
  } while (FindNextFileW(find.get(), data));
  return false;
}

bool DeleteEntry(const std::wstring& path, const WIN32_FIND_DATAW& data) {
  const DWORD attributes = data.dwFileAttributes;
  const bool isFolder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)  // the link itself, never its target
    return isFolder ? RemoveDirectoryW(path.c_str()) != 0 : DeleteFileW(path.c_str()) != 0;
  if (isFolder) return DeleteFolderTree(path) == 0 && RemoveDirectoryW(path.c_str()) != 0;
  return DeleteFileW(path.c_str()) != 0 || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int DeleteFolderTree(const std::wstring& folder) {
  // A fresh search after every deletion: the listing never goes stale.
  WIN32_FIND_DATAW data;
  while (FirstEntry(folder, &data))
    if (!DeleteEntry(folder + L"\\" + data.cFileName, data)) return -1;
  return 0;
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
