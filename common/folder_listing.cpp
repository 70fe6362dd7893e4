/*
 * Collects a folder's items, each with a UTF-16 copy of its name as sort key, and replaces the
 * caller's list only once the listing has succeeded.
 */
#include "common/folder_listing.h"

#include <algorithm>

#include "common/file_layer.h"
#include "common/text.h"
#include "common/upcase.h"

namespace sfx {

bool ListFolderInNameOrder(const std::wstring& folder, std::vector<FolderItem>* items) {
  struct Keyed {
    std::u16string units;
    FolderItem item;
  };
  std::vector<Keyed> found;
  bool listed = ForEachFolderItem(folder, [&found](const std::wstring& name, bool isFolder) {
    if (name == L"." || name == L"..") return;
    found.push_back(Keyed{ToUtf16(name), FolderItem{name, isFolder}});
  });
  if (!listed) return false;
  std::sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
    int order = CompareUpcased(a.units, b.units);
    // `a` and `A` upcase alike and compare as 0; the raw units then put `A` (0x41) before `a`
    // (0x61). Without this second key std::sort, which is not stable, could leave them in either
    // order.
    return order != 0 ? order < 0 : a.units < b.units;
  });
  items->clear();
  for (Keyed& k : found) items->push_back(std::move(k.item));
  return true;
}

}  // namespace sfx
