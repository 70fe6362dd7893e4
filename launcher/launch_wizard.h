// The launcher's main flow: provide a Java runtime and the wizard's files,
// start the wizard, wait until it has ended and remove what was written out.
#pragma once
#include <windows.h>

#include <string>

namespace sfx {

class AnimatedImage;

struct LaunchContext {
  HWND window = nullptr;          // the splash window: owns the messages, hidden before Java starts
  AnimatedImage* splash = nullptr;  // paused before Java starts; null without a splash
  HMODULE resources = nullptr;    // where the payload is looked for; null: the program file
  std::wstring launcherFolder;    // where archive.jar and archive.gif are looked for; Java's working folder
  std::wstring extraArguments;    // appended to Java's arguments (QuoteExtraArguments)
};

// Runs the whole flow on the calling thread, which is blocked, without
// processing messages, while the wizard runs. Shows message 1 when no Java
// runtime can be used, or when a write-out place in the system's temporary
// folder cannot be made this run's own or filled (then the private runtime
// goes again), and message 2 when the wizard archive is missing, leaving what
// was written out so far; each ends the flow. Otherwise starts
// "javaw.exe" on the interactive desktop with TEMP and TMP at the system's
// temporary folder and the launcher folder as its working folder, and
// afterwards removes the private runtime (with the RunOnce value
// "DeleteBundledJVM" as the fall-back while it runs) and the written-out
// wizard files. When Java cannot be started (its command line is too long,
// or javaw.exe is missing or not a program) the same clean-up runs and then
// message 1 shows; nothing else is started.
void LaunchWizard(const LaunchContext& context);

}  // namespace sfx
