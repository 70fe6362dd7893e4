/*
 * Shows the shell's folder dialog and turns the picked item into a path.
 */
#include "stub/folder_picker.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

namespace sfx {

std::wstring PickFolder() {
  CoInitialize(nullptr);
  BROWSEINFOW info{};
  info.lpszTitle = L" ";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE picked = SHBrowseForFolderW(&info);
  if (!picked) return {};
  wchar_t path[MAX_PATH] = {};
  const bool hasPath = SHGetPathFromIDListW(picked, path) != 0;
  // The caller owns the returned item list, so it is freed even without a path.
  CoTaskMemFree(picked);
  return hasPath ? std::wstring(path) : std::wstring();
}

}  // namespace sfx
