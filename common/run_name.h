// A name for the things one run leaves in places other runs share (RunOnce
// values, folders in the system's temporary folder). Windows only.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

// "<process id>-<creation time>" (decimal id, the creation time's 100 ns
// count as 16 hex digits): no two processes of a machine have had both the
// same id and the same creation time, so no other run, concurrent or
// earlier, used this name. The same text on every call in a process.
std::wstring ThisRunName();
// The same for the process `process` (which needs query access); empty when
// its times cannot be read.
std::wstring RunNameOf(HANDLE process);

}  // namespace sfx
