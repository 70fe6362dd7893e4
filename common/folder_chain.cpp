#include "common/folder_chain.h"

#include "common/file_layer.h"

namespace sfx {

size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

static bool IsDriveOrRoot(const std::wstring& parent) {
  if (parent.empty() || parent == L"\\" || parent == L"/") return true;
  return parent.size() == 2 && parent[1] == L':';
}

bool CreateFolderChain(const std::wstring& path) {
  MakeFolder(path);
  if (IsExistingFolder(path)) return true;
  size_t cut = LastSeparator(path);
  if (cut == std::wstring::npos) return false;
  std::wstring parent = path.substr(0, cut);
  if (IsDriveOrRoot(parent) || !CreateFolderChain(parent)) return false;
  return MakeFolder(path) || IsExistingFolder(path);
}

}  // namespace sfx
