#include "stub/package_names.h"

namespace sfx {

PackageNames NamesFromAppName(const std::wstring& appName, const std::wstring& productName) {
  if (appName.empty()) return {productName, productName};
  if (appName.size() <= 4) return {productName, appName};
  std::wstring display = appName.substr(0, appName.size() - 4);
  // Dots and blanks alone name no folder: as a subfolder they would be the
  // parent itself.
  if (display.find_first_not_of(L". ") == std::wstring::npos) display = productName;
  return {display, appName};
}

}  // namespace sfx
