#include "launcher/launch_wizard.h"

#include "common/process_environment.h"
#include "desktop/animated_image.h"
#include "desktop/launch.h"
#include "framework/wait_cursor.h"
#include "launcher/command_arguments.h"
#include "launcher/file_output.h"
#include "launcher/installed_runtime.h"
#include "launcher/java_command.h"
#include "launcher/launcher_messages.h"
#include "launcher/private_runtime.h"
#include "launcher/resource.h"
#include "launcher/wizard_files.h"

namespace sfx {

namespace {

// Starts javaw.exe of `runtimeHome` for the wizard and waits until it ends.
// False when Java could not be started (command line too long, missing or
// unstartable program, a failed desktop or token call); the last-error value
// then says why.
bool RunJava(const LaunchContext& context, const LaunchEnvironment& environment,
             const std::wstring& runtimeHome, const WizardFiles& files) {
  const std::wstring splash = FileExists(files.splash) ? files.splash : std::wstring();
  CommandLineBuffer arguments;
  if (!BuildJavaArguments(splash, files.archive, context.extraArguments, arguments)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.wShowWindow = SW_SHOW;
  return environment.launch(JavaProgramPath(runtimeHome).c_str(), arguments, startup, true) != FALSE;
}

// Leaves the reason for a failed start where a debugger or WINEDEBUG=+debugstr
// sees it; the user's message has no room for it.
void TraceFailedStart(const std::wstring& runtimeHome, DWORD error) {
  const std::wstring text = L"wizstart: javaw.exe of \"" + runtimeHome +
                            L"\" did not start, error " + std::to_wstring(error) + L"\n";
  OutputDebugStringW(text.c_str());
}

}  // namespace

LaunchEnvironment SystemLaunchEnvironment() {
  return {LaunchOnUserDesktopWithSystemTemp, SystemCleanUpEnvironment()};
}

void LaunchWizard(const LaunchContext& context, const LaunchEnvironment& environment) {
  const std::wstring systemTemp = SystemTempFolder();
  const std::wstring& runName = environment.cleanUp.runName;
  std::wstring runtimeHome;
  HeldTree runtimeFolder;  // held from its creation until it is removed
  PrivateRuntime privateRuntime;
  {
    WaitCursor wait;
    privateRuntime =
        ExtractPrivateRuntime(context.resources, systemTemp, runName, &runtimeHome, &runtimeFolder);
  }
  const bool usable = privateRuntime == PrivateRuntime::kExtracted ||
                      (privateRuntime == PrivateRuntime::kAbsent &&
                       FindInstalledRuntime(HKEY_LOCAL_MACHINE, &runtimeHome));
  if (!usable) {
    ShowLauncherMessage(context.window, IDS_NO_USABLE_JAVA);
    return;
  }

  const WizardFiles files = PlaceWizardFiles(context.resources, context.launcherFolder, systemTemp,
                                             TickText(GetTickCount()) + L"-" + runName);
  if (files.refused) {
    // Nothing is started; the runtime written out for this run goes again.
    if (privateRuntime == PrivateRuntime::kExtracted)
      RetryUntilDone([&] { return RemoveHeldTree(runtimeFolder); }, environment.cleanUp.clock);
    ShowLauncherMessage(context.window, IDS_NO_USABLE_JAVA);
    return;
  }
  if (!FileExists(files.archive)) {
    ShowLauncherMessage(context.window, IDS_ARCHIVE_MISSING, files.archive);
    return;
  }

  ShowWindow(context.window, SW_HIDE);
  if (context.splash != nullptr) context.splash->SetPaused(true);

  const bool isPrivate = privateRuntime == PrivateRuntime::kExtracted;
  bool started = false;
  {
    CurrentFolderScope workingFolder(WorkingFolderFor(context.launcherFolder));
    const auto runJava = [&] {
      started = RunJava(context, environment, runtimeHome, files);
      if (!started) TraceFailedStart(runtimeHome, GetLastError());
    };
    // The command stays when the runtime does: it removes it at the next log-on.
    if (isPrivate)
      RunThenCleanUpHeld(runtimeFolder, kRuntimeValuePrefix, environment.cleanUp, runJava);
    else
      runJava();
  }
  RemoveWizardFiles(files);
  // A wizard that never ran must not look like one that finished: the user is
  // told, after the clean-up, that Java could not be used.
  if (!started) ShowLauncherMessage(context.window, IDS_NO_USABLE_JAVA);
}

}  // namespace sfx
