#include "stub/package_names.h"

namespace sfx {

PackageNames NamesFromAppName(const std::wstring& appName, const std::wstring& productName) {
  if (appName.empty()) return {productName, productName};
  if (appName.size() <= 4) return {productName, appName};
  return {appName.substr(0, appName.size() - 4), appName};
}

}  // namespace sfx
