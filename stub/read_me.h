// Show Read Me: extracts the read-me (entry 0) into the temporary folder and
// opens it with the program its extension is associated with.
#pragma once
#include <windows.h>

#include "desktop/command_line.h"
#include "engine/package_archive.h"
#include "stub/stub_state.h"

namespace sfx {

// What Show Read Me takes from the system; tests put fakes in.
struct ReadMeEnvironment {
  // LaunchOnUserDesktop for sfxstub (desktop/launch.h).
  BOOL (*launch)(const wchar_t* programPath, CommandLineBuffer& arguments, STARTUPINFOW& startup,
                 bool wait);
  HKEY runOnceRoot;   // where the "DeleteReadMe" RunOnce value goes
  HKEY classesRoot;   // where file associations are looked up
};
// LaunchOnUserDesktop, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT.
ReadMeEnvironment SystemReadMeEnvironment();

// Extracts entry 0 into TMP (the system's temporary folder when TMP is not
// set), replacing an earlier copy, starts the program associated with its
// extension without waiting, and leaves the RunOnce value "DeleteReadMe" that
// deletes the copy at the next log-on. Does nothing when no copy can be read
// afterwards; a failed start is not reported. `state` and `owner` are the
// calling dialog's.
void ShowReadMeFile(StubState& state, PackageArchive& archive, HWND owner);
void ShowReadMeFile(PackageArchive& archive, const ReadMeEnvironment& environment);

}  // namespace sfx
