#include "common/registry.h"

#include "common/unique_handle.h"

namespace sfx {

namespace {

struct SplitPath {
  std::wstring parent;  // empty: the root itself
  std::wstring child;
};

SplitPath SplitAtLastBackslash(const std::wstring& path) {
  size_t cut = path.rfind(L'\\');
  if (cut == std::wstring::npos) return {std::wstring(), path};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

UniqueRegKey OpenKey(HKEY root, const std::wstring& path, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return UniqueRegKey();
  return UniqueRegKey(key);
}

// Creates `child` below an open parent; the new key is not needed afterwards.
void CreateChild(HKEY parent, const std::wstring& child) {
  HKEY created = nullptr;
  if (RegCreateKeyW(parent, child.c_str(), &created) == ERROR_SUCCESS) UniqueRegKey closer(created);
}

}  // namespace

void CreateRegistryKeyPath(HKEY root, const std::wstring& keyPath) {
  // The root cannot be created; stopping here also ends the climb when even
  // the root refuses KEY_WRITE (HKEY_LOCAL_MACHINE without administrator
  // rights), where recursing on the empty path would never end.
  if (keyPath.empty()) return;
  if (OpenKey(root, keyPath, KEY_WRITE)) return;

  SplitPath split = SplitAtLastBackslash(keyPath);
  if (UniqueRegKey parent = OpenKey(root, split.parent, KEY_WRITE)) {
    CreateChild(parent.get(), split.child);
    return;
  }
  // The parent is missing too: build it first, one level up at a time.
  CreateRegistryKeyPath(root, split.parent);
  if (UniqueRegKey parent = OpenKey(root, split.parent, KEY_WRITE)) CreateChild(parent.get(), split.child);
}

void SetRegistryString(HKEY root, const std::wstring& valuePath, const std::wstring& text) {
  SplitPath split = SplitAtLastBackslash(valuePath);
  CreateRegistryKeyPath(root, split.parent);
  UniqueRegKey key = OpenKey(root, split.parent, KEY_WRITE);
  if (!key) return;
  DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  RegSetValueExW(key.get(), split.child.c_str(), 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(text.c_str()), bytes);
}

void DeleteRegistryValue(HKEY root, const std::wstring& valuePath) {
  SplitPath split = SplitAtLastBackslash(valuePath);
  UniqueRegKey key = OpenKey(root, split.parent, KEY_ALL_ACCESS);
  if (!key) return;
  RegDeleteValueW(key.get(), split.child.c_str());
}

}  // namespace sfx
