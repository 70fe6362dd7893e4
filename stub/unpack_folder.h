// The folder an extraction writes into is always one this run creates, so
// that removing it afterwards never touches files that were there before.
#pragma once
#include <string>

namespace sfx {

// How many numbered names ("<name> (2)" to "<name> (999)") are tried.
constexpr int kLastUnpackFolderNumber = 999;

// Creates `chosen` (its parent must exist) and returns it; when something
// already stands there, creates the first free of "<chosen> (2)",
// "<chosen> (3)", ... beside it instead. Trailing backslashes of `chosen`
// are dropped first. `security` is the new folder's ACL in the system's
// descriptor text form (secure_folder.h); null keeps what the parent passes
// on. Empty when no folder could be created: a failure other than "already
// exists", or every numbered name taken.
std::wstring CreateNewUnpackFolder(const std::wstring& chosen, const wchar_t* security = nullptr);

}  // namespace sfx
