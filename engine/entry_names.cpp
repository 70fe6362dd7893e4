/*
 * Tells an entry's role from its name alone, keeping no state; a name that holds both markers
 * passes both tests and still counts just once as not regular.
 */
#include "engine/entry_names.h"

#include "common/text.h"

namespace sfx {

bool IsReadMeName(const std::wstring& name) { return name.find(kReadMeMarker) != std::wstring::npos; }

int SetupEntryIndex(const std::wstring& firstEntryName) { return IsReadMeName(firstEntryName) ? 1 : 0; }

bool IsAppNameEntryName(const std::wstring& name) {
  return name.find(kAppNameMarker) != std::wstring::npos;
}

bool IsRegularEntryName(const std::wstring& name) {
  return !IsReadMeName(name) && !IsAppNameEntryName(name);
}

bool IsNoVerificationName(const std::wstring& name) {
  return EqualsNoCase(name, kNoVerificationEntry);
}

}  // namespace sfx
