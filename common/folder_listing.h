// A folder's items in one fixed order, whatever the file system returns.
#pragma once
#include <string>
#include <vector>

namespace sfx {

struct FolderItem {
  std::wstring name;
  bool isFolder = false;
};

// The items of `folder` without "." and "..", sorted as NTFS lists them:
// by name upcased unit by unit (common/upcase.h); names equal but for case
// (possible outside Windows) follow in ordinal order. So a folder packed on
// Linux or on a FAT drive gives the entries, and the bytes, it gives on
// NTFS. False when the folder cannot be listed.
bool ListFolderInNameOrder(const std::wstring& folder, std::vector<FolderItem>* items);

}  // namespace sfx
