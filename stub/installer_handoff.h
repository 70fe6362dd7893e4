// What happens after the extraction, on the extraction worker: after a cancel
// the unpacked files are removed; otherwise the package's setup program is
// started from the target folder, awaited, and the unpacked files removed
// when the user asked for it, with a RunOnce command as the fall-back.
#pragma once
#include <windows.h>

#include <string>

#include "desktop/command_line.h"
#include "engine/package_archive.h"

namespace sfx {

// Everything the hand-off takes from the system; tests put fakes in.
struct HandOffEnvironment {
  // LaunchOnUserDesktop for sfxstub (desktop/launch.h).
  BOOL (*launch)(const wchar_t* programPath, CommandLineBuffer& arguments, STARTUPINFOW& startup,
                 bool wait);
  DWORD (*tickCount)();      // milliseconds, wrapping at 2^32
  void (*pause)(DWORD milliseconds);
  HKEY runOnceRoot;          // where the RunOnce key lives
};
// The real ones: LaunchOnUserDesktop, GetTickCount, Sleep, HKEY_LOCAL_MACHINE.
HandOffEnvironment SystemHandOffEnvironment();

// The progress window's last step before the setup program starts.
class HandOffWindow {
 public:
  // Shows the bar full and hides the window.
  virtual void ShowDoneAndHide() = 0;

 protected:
  ~HandOffWindow() = default;
};

struct HandOffJob {
  PackageArchive* archive = nullptr;  // its cancel flag tells whether the user cancelled
  std::wstring targetFolder;
  std::wstring cleanupRoot;  // FindCleanupRoot(targetFolder), taken before extraction
  bool deleteAfterInstall = false;
};

enum class HandOffResult {
  kCancelled,          // nothing started; the cleanup root removed as far as possible
  kFilesKept,          // setup run (or its start failed); nothing removed
  kFilesRemoved,       // setup run; the cleanup root is gone and the RunOnce value removed
  kRemovalGaveUp,      // setup run; removal failed for 10 s, the RunOnce value stays
};

// Value path of the RunOnce commands, below HandOffEnvironment::runOnceRoot.
extern const wchar_t kRunOnceKeyPath[];
// "cmd.exe /C  RD /S /Q "<folder>"": the command left for the next log-on.
std::wstring DeleteUnpackedCommand(const std::wstring& folder);

// Empties `cleanupRoot` and removes it. A link in its place is removed
// itself, never what it points to. True when nothing of it is left inside;
// false, touching nothing, for a text that is not a full path below a drive
// root (C:\x) or on a share (\\server\share).
bool RemoveCleanupRoot(const std::wstring& cleanupRoot);

// Runs on the extraction worker once ExtractAll has returned. The setup
// program is entry 1 when entry 0 is the read-me ("ShowReadMe" in its name),
// else entry 0; it is started with no arguments and the target folder as its
// current directory (process-wide, restored afterwards), and awaited without
// time limit. Removal is retried, pausing between attempts, for up to
// 10000 ms.
HandOffResult HandOffToInstaller(const HandOffJob& job, HandOffWindow& window,
                                 const HandOffEnvironment& environment);

}  // namespace sfx
