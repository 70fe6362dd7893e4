/*
 * Tries the full path first and climbs to the parent only when that fails, so a folder whose
 * parent is already there costs one creation call.
 */
#include "common/folder_chain.h"

#include "common/file_layer.h"

namespace sfx {

size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

// Ends the climb: an empty parent (from `\x`), a lone separator or a drive such as `C:` is not
// something to create.
static bool IsDriveOrRoot(const std::wstring& parent) {
  if (parent.empty() || parent == L"\\" || parent == L"/") return true;
  return parent.size() == 2 && parent[1] == L':';
}

// One level; a folder counts as made by this call only when the creation
// itself succeeded.
static bool MakeOne(const std::wstring& path, std::vector<std::wstring>* created) {
  if (!MakeFolder(path)) return false;
  if (created) created->push_back(path);
  return true;
}

bool CreateFolderChain(const std::wstring& path, std::vector<std::wstring>* created) {
  if (MakeOne(path, created) || IsExistingFolder(path)) return true;
  size_t cut = LastSeparator(path);
  if (cut == std::wstring::npos) return false;
  std::wstring parent = path.substr(0, cut);
  // The recursion records the parent before the retry below records `path`, so with both missing,
  // `C:\a\b` gives `C:\a`, then `C:\a\b`.
  if (IsDriveOrRoot(parent) || !CreateFolderChain(parent, created)) return false;
  return MakeOne(path, created) || IsExistingFolder(path);
}

}  // namespace sfx
