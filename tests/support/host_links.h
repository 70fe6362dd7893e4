// Under Wine, what another user does from outside: host commands and Unix
// symbolic links planted in the prefix. Windows build of the tests only.
#pragma once
#include <windows.h>

#include <string>

#include "common/unique_handle.h"

namespace sfx::test {

// The host's name of an existing Windows path, through Wine's own export;
// empty outside Wine.
std::string UnixPath(const std::wstring& path);

// Runs a host program, named by its host path, and waits for it (10 s at
// most); its exit code does not reach a Wine process.
bool RunHostCommand(const std::string& line);
// Starts a host program without waiting. Wine gives no handle of a host
// process to wait on: the program must say by a file when it is done.
bool StartHostCommand(const std::string& line);

// Makes `link` a Unix symbolic link to the folder `target` (Windows paths of
// one Wine prefix, no blanks), the way another user's link shows up there:
// Wine lists it as a folder with a reparse point, and cannot remove it while
// `target` holds files. False where that cannot be done (not under Wine).
bool PlantUnixLink(const std::wstring& link, const std::wstring& target);
// Removes such a link from the host's side (Wine itself cannot while its
// target holds files); what it points to stays.
void RemoveUnixLink(const std::wstring& link);

}  // namespace sfx::test
