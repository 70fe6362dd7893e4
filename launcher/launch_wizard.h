// The launcher's main flow: provide a Java runtime and the wizard's files,
// start the wizard, wait until it has ended and remove what was written out.
#pragma once
#include <windows.h>

#include <string>

#include "common/run_and_clean_up.h"
#include "desktop/command_line.h"

namespace sfx {

class AnimatedImage;

// What the flow takes from the system for Java's start and the private
// runtime's clean-up; tests put fakes in.
struct LaunchEnvironment {
  // LaunchOnUserDesktopWithSystemTemp (desktop/launch.h): nonzero when
  // started, else 0 with the thread's last-error value set.
  BOOL (*launch)(const wchar_t* programPath, CommandLineBuffer& arguments, STARTUPINFOW& startup,
                 bool wait);
  CleanUpEnvironment cleanUp;  // also names this run's write-out folders
};
// LaunchOnUserDesktopWithSystemTemp and SystemCleanUpEnvironment().
LaunchEnvironment SystemLaunchEnvironment();

// The RunOnce value of the private runtime is this prefix, "-" and the run's
// name.
constexpr wchar_t kRuntimeValuePrefix[] = L"DeleteBundledJVM";

struct LaunchContext {
  HWND window = nullptr;          // the splash window: owns the messages, hidden before Java starts
  AnimatedImage* splash = nullptr;  // paused before Java starts; null without a splash
  HMODULE resources = nullptr;    // where the payload is looked for; null: the program file
  std::wstring launcherFolder;    // where archive.jar and archive.gif are looked for; Java's working folder
  std::wstring extraArguments;    // appended to Java's arguments (QuoteExtraArguments)
};

// Runs the whole flow on the calling thread, which is blocked, without
// processing messages, while the wizard runs. Shows message 1 when no Java
// runtime can be used, or when a write-out folder of this run's own in the
// system's temporary folder cannot be made or filled (then the private
// runtime goes again), and message 2 when the wizard archive is missing,
// leaving what was written out so far; each ends the flow. Otherwise starts
// "javaw.exe" on the interactive desktop with TEMP and TMP at the system's
// temporary folder and the launcher folder as its working folder, and
// afterwards removes the private runtime (RunThenCleanUp, with the RunOnce
// value kRuntimeValuePrefix as the fall-back while it runs) and the
// written-out wizard files. When Java cannot be started (its command line is
// too long, or javaw.exe is missing or not a program) the same clean-up runs
// and then message 1 shows; nothing else is started. The write-out folders
// are "BundledJVM-<run name>" and "<tick count>-<run name>"; nothing else in
// the system's temporary folder is touched.
void LaunchWizard(const LaunchContext& context, const LaunchEnvironment& environment);

}  // namespace sfx
