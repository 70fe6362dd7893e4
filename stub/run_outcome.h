// How a package's run ends for whoever started it: the process exit code,
// and the last lines of the /LOG file. Deployment tools read the code, so the
// stub's own outcomes take the Windows Installer codes they already know
// where one fits; when the setup program ran, its own code is the package's.
#pragma once
#include <windows.h>

#include "stub/installer_handoff.h"
#include "stub/stub_state.h"

namespace sfx {

// The stub's own exit codes (README, "Exit codes"); never reused.
enum StubExitCode : DWORD {
  kExitExtracted = ERROR_SUCCESS,                         // /X: every file written
  kExitNoSpace = ERROR_DISK_FULL,                         // 112
  kExitCommandLineTooLong = ERROR_FILENAME_EXCED_RANGE,   // 206: setup path and arguments
  kExitCancelled = ERROR_INSTALL_USEREXIT,                // 1602
  kExitUnpackFailed = ERROR_INSTALL_FAILURE,              // 1603: a file not written
  kExitSetupNotStarted = ERROR_INSTALL_PACKAGE_OPEN_FAILED,  // 1619
  kExitDamaged = ERROR_INSTALL_PACKAGE_INVALID,           // 1620
  kExitFolderUnusable = ERROR_INSTALL_TEMP_UNWRITABLE,    // 1632
  kExitBadSwitch = ERROR_INVALID_COMMAND_LINE,            // 1639
};

// The exit code of a run whose extraction ended in `result` with `job` as
// the hand-off left it: the setup program's own code when it ran (3010 and
// 1641 included), 0 for a finished /X, otherwise the stub's code.
DWORD ExitCodeOfHandOff(HandOffResult result, const HandOffJob& job);

// Writes the extraction's and the hand-off's steps into the run's log.
void LogHandOff(const StubState& state, HandOffResult result, const HandOffJob& job);

}  // namespace sfx
