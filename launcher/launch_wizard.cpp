#include "launcher/launch_wizard.h"

#include "common/cleanup.h"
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

constexpr wchar_t kRunOnceValue[] = L"DeleteBundledJVM";

// Starts javaw.exe of `runtimeHome` for the wizard and waits until it ends.
void RunJava(const LaunchContext& context, const std::wstring& runtimeHome,
             const WizardFiles& files) {
  const std::wstring splash = FileExists(files.splash) ? files.splash : std::wstring();
  CommandLineBuffer arguments;
  if (!BuildJavaArguments(splash, files.archive, context.extraArguments, arguments)) return;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.wShowWindow = SW_SHOW;
  // Not reported: a failed start ends the flow like a finished wizard.
  LaunchOnUserDesktopWithSystemTemp(JavaProgramPath(runtimeHome).c_str(), arguments, startup, true);
}

}  // namespace

void LaunchWizard(const LaunchContext& context) {
  const std::wstring systemTemp = SystemTempFolder();
  std::wstring runtimeHome;
  PrivateRuntime privateRuntime;
  {
    WaitCursor wait;
    privateRuntime = ExtractPrivateRuntime(context.resources, systemTemp, &runtimeHome);
  }
  const bool usable = privateRuntime == PrivateRuntime::kExtracted ||
                      (privateRuntime == PrivateRuntime::kAbsent &&
                       FindInstalledRuntime(HKEY_LOCAL_MACHINE, &runtimeHome));
  if (!usable) {
    ShowLauncherMessage(context.window, IDS_NO_USABLE_JAVA);
    return;
  }

  const WizardFiles files = PlaceWizardFiles(context.resources, context.launcherFolder, systemTemp,
                                             TickText(GetTickCount()));
  if (files.refused) {
    // Nothing is started; the runtime written out for this run goes again.
    if (privateRuntime == PrivateRuntime::kExtracted)
      RemoveFolderWithRetries(runtimeHome, SystemRetryClock());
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
  {
    CurrentFolderScope workingFolder(WorkingFolderFor(context.launcherFolder));
    if (isPrivate)
      SetRunOnceCommand(HKEY_LOCAL_MACHINE, kRunOnceValue, RemoveFolderCommand(runtimeHome));
    RunJava(context, runtimeHome, files);
    // The command stays when the runtime does: it removes it at the next log-on.
    if (isPrivate && RemoveFolderWithRetries(runtimeHome, SystemRetryClock()))
      RemoveRunOnceCommand(HKEY_LOCAL_MACHINE, kRunOnceValue);
  }
  RemoveWizardFiles(files);
}

}  // namespace sfx
