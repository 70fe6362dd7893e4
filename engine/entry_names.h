// The package's naming rules, in one place: which entry names have a role,
// which names may be written to disk, and where a package keeps its splash.
#pragma once
#include <string>

#include "common/safe_name.h"  // IsSafeEntryName: which entry names may be written

namespace sfx {

// An entry whose name contains this is the read-me (entry 0 by convention).
constexpr wchar_t kReadMeMarker[] = L"ShowReadMe";
// An entry whose name contains this carries the application's name: the text
// before it.
constexpr wchar_t kAppNameMarker[] = L".AppNameFile";
// An entry with this whole name (any case) turns the stub's checksum
// verification off.
constexpr wchar_t kNoVerificationEntry[] = L"setup.QX";
// The splash GIF inside a package's program image: resource type and name,
// language neutral.
constexpr wchar_t kSplashResourceType[] = L"GIF";
constexpr wchar_t kSplashResourceName[] = L"ARCHIVE";

// Case-sensitive substring tests.
bool IsReadMeName(const std::wstring& name);
bool IsAppNameEntryName(const std::wstring& name);
// Neither the read-me nor an application-name entry: extracted with the rest.
bool IsRegularEntryName(const std::wstring& name);
// The entry a package starts after unpacking: entry 1 when entry 0 (named
// `firstEntryName`) is the read-me, else entry 0.
int SetupEntryIndex(const std::wstring& firstEntryName);
// The whole name equals kNoVerificationEntry, ignoring case.
bool IsNoVerificationName(const std::wstring& name);

}  // namespace sfx
