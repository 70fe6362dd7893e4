// What the launcher takes from its command line: the folder it was started
// from and the arguments it passes on to the wizard. No argument is
// interpreted.
#pragma once
#include <string>

namespace sfx {

// The arguments from index 1 on, each as a blank, a double quote, the text
// unchanged and a double quote: "a" and "b c" give ` "a" "b c"`. Nothing is
// escaped, so a quote or a trailing backslash inside an argument is copied
// as it is. Empty for fewer than two arguments.
std::wstring QuoteExtraArguments(const wchar_t* const* argv, int argc);

// The launcher folder: `argument0` cut just before its last backslash
// (C:\Pkg\wizstart.exe gives C:\Pkg, C:\wizstart.exe gives C:). A first
// argument without a backslash says nothing about where the program lies, so
// the folder of `ownModulePath` (the program's own file) is taken instead;
// when that has none either, `argument0` stays whole.
std::wstring LauncherFolderFrom(const std::wstring& argument0, const std::wstring& ownModulePath);

// The folder to make current for the wizard: the launcher folder, except that
// a bare drive ("C:") becomes its root ("C:\"), since "C:" alone would name
// whatever folder is current on that drive.
std::wstring WorkingFolderFor(const std::wstring& launcherFolder);

}  // namespace sfx
