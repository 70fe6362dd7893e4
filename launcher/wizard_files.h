// The wizard's two files: the Java archive "archive.jar" and its splash image
// "archive.gif". They lie beside the launcher, unless the launcher carries the
// archive itself (RT_RCDATA 1000): then both are written to a fresh folder of
// the system's temporary folder for the run.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "common/folder_tools.h"

namespace sfx {

struct WizardFiles {
  std::wstring archive;           // the archive Java is to run
  std::wstring splash;            // offered to Java when the file exists
  std::wstring extractionFolder;  // empty unless the archive resource was found
  bool folderMade = false;        // this run made `extractionFolder` its own
  // That folder, held from its creation until RemoveWizardFiles (shared:
  // the description is copied, the folder held once).
  std::shared_ptr<HeldTree> held;
  bool archiveWritten = false;    // this run wrote `archive`
  bool splashWritten = false;     // this run wrote `splash`
  // The run's folder could not be made its own, or a file could not be
  // written into it: nothing may be started. What was written is gone again.
  bool refused = false;
};

// The tick count as a signed 32-bit decimal number (after 2^31 ms of uptime
// it begins with "-"): the beginning of the run's extraction folder's name.
std::wstring TickText(DWORD tickCount);

// Decides the two paths and writes the files out when `resources` (null: the
// program file) holds the archive: to `systemTemp` + "\" + `folderName`,
// created as this run's own folder first (CreateOwnFolder: a folder or link
// already there is refused, never removed), the archive, and the image
// "GIF"/"ARCHIVE" when the program holds it. When the folder cannot be made
// or a file cannot be written, `refused` is set.
WizardFiles PlaceWizardFiles(HMODULE resources, const std::wstring& launcherFolder,
                             const std::wstring& systemTemp, const std::wstring& folderName);

// Removes the folder PlaceWizardFiles made, with what it wrote into it,
// through the held folder's handles; nothing unless this run made the
// folder. A file this run did not write (an archive.gif beside the
// launcher) is never touched.
void RemoveWizardFiles(const WizardFiles& files);

}  // namespace sfx
