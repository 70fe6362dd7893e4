// The package's naming rules, in one place: which entry names have a role,
// which names may be written to disk, and where a package keeps its splash.
#pragma once
#include <string>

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

// Whether `name` may be written below a folder, as an entry name or another
// relative path from outside input. Levels are separated by '\' or '/'.
// Refused: an empty name or level (so no leading or doubled separator), a
// colon anywhere (drive or stream), control characters and <>"|?*, a level
// that ends in a dot or a blank (Windows strips those, so ".." and ".. "
// climb out, and "a." cannot be deleted again through Win32), and a device
// name at any level, any case, with any extension (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9 and the superscript-digit forms, CONIN$, CONOUT$).
bool IsSafeEntryName(const std::wstring& name);

}  // namespace sfx
