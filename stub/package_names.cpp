#include "stub/package_names.h"

#include "engine/entry_names.h"

namespace sfx {

bool IsFolderLevelName(const std::wstring& name) {
  return IsSafeEntryName(name) && name.find_first_of(L"%\\/") == std::wstring::npos;
}

PackageNames NamesFromAppName(const std::wstring& appName, const std::wstring& productName) {
  // The name comes from the package's table alone and becomes a folder of
  // an elevated run: anything that is not one plain level is not used.
  if (appName.empty() || !IsFolderLevelName(appName)) return {productName, productName};
  if (appName.size() <= 4) return {productName, appName};
  std::wstring display = appName.substr(0, appName.size() - 4);
  // Dots and blanks alone would be the parent folder itself as a subfolder.
  if (!IsFolderLevelName(display)) display = productName;
  return {display, appName};
}

}  // namespace sfx
