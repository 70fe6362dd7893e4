// Show Read Me: extracts the read-me (entry 0) into a folder of this run's
// own below the temporary folder and opens it with the program its extension
// is associated with; the folder goes at the end of the run.
#pragma once
#include <windows.h>

#include "common/run_and_clean_up.h"
#include "desktop/command_line.h"
#include "engine/package_archive.h"
#include "stub/stub_state.h"

namespace sfx {

// What Show Read Me takes from the system; tests put fakes in.
struct ReadMeEnvironment {
  // LaunchOnUserDesktop for sfxstub (desktop/launch.h).
  BOOL (*launch)(const wchar_t* programPath, CommandLineBuffer& arguments, STARTUPINFOW& startup,
                 bool wait);
  HKEY classesRoot;            // where file associations are looked up
  CleanUpEnvironment cleanUp;  // the folder's RunOnce command and its removal at the end of the run
};
// LaunchOnUserDesktop, ReadMeClassesRoot(ProcessTokenFacts().elevated),
// SystemCleanUpEnvironment().
ReadMeEnvironment SystemReadMeEnvironment();

// Where an elevated run looks up the read-me's viewer: the machine's own
// classes (HKEY_LOCAL_MACHINE\SOFTWARE\Classes, kept open for the process;
// null when it cannot be opened). HKEY_CLASSES_ROOT merges in the user's
// own classes, which any program running unelevated as that user can
// write: an association planted there would be started elevated. A run
// without elevation uses HKEY_CLASSES_ROOT.
HKEY ReadMeClassesRoot(bool elevated);

// The name the read-me folder is created under in the temporary folder
// ("<name> (2)" and so on when it is taken).
constexpr wchar_t kReadMeFolderName[] = L"ReadMe";
// The RunOnce value that removes it is this prefix, "-" and the run's name.
constexpr wchar_t kReadMeValuePrefix[] = L"DeleteReadMe";

enum class ReadMeResult {
  kStarted,     // this run's copy was written; its viewer start was tried
  kNotWritten,  // no folder of this run's own, or entry 0 not written: nothing started
};

// The first call creates the run's read-me folder in TMP (the system's
// temporary folder when TMP is not set): always a new folder, with an ACL for
// this user alone (UserOnlySecurity) set in the creating call, kept in
// `state.readMeFolder` and held open until RemoveReadMeFolder; it leaves the
// RunOnce command that removes that folder at the next log-on
// (`state.readMeCommand`). Every call then extracts entry 0 into it as a new
// file, relative to the held folder, after removing the run's earlier copy
// (one a viewer still holds is opened again instead), and starts the program
// associated with the copy's extension
// without waiting; a failed start is not reported. A copy that was not
// written is never opened, nor is any file this run did not write.
ReadMeResult ShowReadMeFile(StubState& state, PackageArchive& archive,
                            const ReadMeEnvironment& environment);
// The same with the system's environment, for the unpack dialog: a copy not
// written shows stub string 22 naming the read-me.
void ShowReadMeFile(StubState& state, PackageArchive& archive, HWND owner);

// At the end of the run: lets the folder go and removes `state.readMeFolder`, retried as the unpack
// folder's clean-up is while a viewer still holds the copy, and then the
// RunOnce value. When the folder stays, the value stays for the next log-on.
// True when there is no read-me folder left.
bool RemoveReadMeFolder(StubState& state, const ReadMeEnvironment& environment);

}  // namespace sfx
