// The two names the stub gives a package, both from GetAppName.
#pragma once
#include <string>

namespace sfx {

struct PackageNames {
  std::wstring displayName;  // what the texts and the subfolder of an existing folder show
  std::wstring folderName;   // the last level of the default unpack folder
};

// `appName` is GetAppName's text, `productName` string 14. With an empty
// `appName` both names are `productName`. Otherwise the folder name is the
// whole text and the display name the text less its last four characters
// (normally the version's "x.yz"); when nothing is left of it, or only dots
// and blanks, `productName`, so that an existing folder always gets a
// subfolder of its own.
PackageNames NamesFromAppName(const std::wstring& appName, const std::wstring& productName);

}  // namespace sfx
