// The two names the stub gives a package, both from GetAppName.
#pragma once
#include <string>

namespace sfx {

struct PackageNames {
  std::wstring displayName;  // what the texts and the subfolder of an existing folder show
  std::wstring folderName;   // the last level of the default unpack folder
};

// Whether `name` may stand as one level of a folder path: it passes the
// entry-name rules (IsSafeEntryName) and holds no '\' or '/' (no second
// level, no climbing out with "..\") and no '%' (cmd.exe would expand
// %NAME% in the RunOnce command that names the folder).
bool IsFolderLevelName(const std::wstring& name);

// `appName` is GetAppName's text, `productName` string 14. With an empty
// `appName`, or one that is not a folder level name, both names are
// `productName`. Otherwise the folder name is the whole text and the
// display name the text less its last four characters (normally the
// version's "x.yz"); when nothing is left of it, or what is left is no
// folder level name (only dots and blanks, a trailing dot), `productName`,
// so that an existing folder always gets a subfolder of its own.
PackageNames NamesFromAppName(const std::wstring& appName, const std::wstring& productName);

}  // namespace sfx
