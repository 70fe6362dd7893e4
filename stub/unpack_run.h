// The run of a package after start-up: the package check, then the start
// mode. A package whose first entry is its read-me gets the interactive
// unpack dialog; any other is unpacked at once into the proposed folder, and
// then no unpack dialog is made at all: only the progress window shows.
#pragma once
#include <memory>
#include <string>

#include "common/byte_source.h"
#include "engine/package_archive.h"
#include "stub/package_names.h"
#include "stub/splash_dialog.h"
#include "stub/stub_state.h"
#include "stub/stub_switches.h"
#include "stub/unpack_folder.h"

namespace sfx {

// The names the stub gives the package: from GetAppName, or string 14.
PackageNames NamesOfPackage(PackageArchive& archive);

// The proposed unpack folder: the long form of %TMP%, a backslash and the
// package's folder name.
std::wstring DefaultUnpackFolder(const PackageNames& names);

// Who chose the unpack folder.
enum class FolderOrigin {
  kProposed,  // the stub's own proposal, DefaultUnpackFolder
  kUser,      // typed or browsed to by the user
};

// The folder the package is unpacked into, created anew by this call and
// held (CreateNewUnpackFolder, with WorkFolderSecurity). The stub's
// proposal is `chosen` itself, or "<chosen> (2)" and so on beside it when
// the name is taken: a folder someone else made in the shared temporary
// folder is never entered. A folder the user chose is `chosen` itself when
// it does not exist yet (with its missing parents, which the clean-up
// removes with it), otherwise a new subfolder named after the package
// ("<name> (2)" and so on when taken). Nothing, after message 15, when the
// folder is unusable or cannot be created.
UnpackFolder CreateUnpackTarget(const StubState& state, const PackageNames& names,
                                std::wstring chosen, FolderOrigin origin);

class UnpackRun {
 public:
  // `state` must outlive the run; its application title is set here.
  // `package` is the program's own file, opened and proved at start-up.
  UnpackRun(StubState& state, std::unique_ptr<ByteSource> package);

  // Checks the package and unpacks it as its start mode and `switches` say.
  // Returns when the run is over (unpacked and handed off, refused with a
  // message, or cancelled) with the program's exit code (run_outcome.h).
  // Bad switches end the run before the check, with message 23 naming the
  // first of them. A silent run never shows the unpack dialog.
  DWORD Run(const StubSwitches& switches);

 private:
  DWORD RunAutomatic(const StubSwitches& switches);

  StubState& state_;
  // Owned for the whole run; the dialogs borrow it.
  PackageArchive archive_;
  PackageNames names_;
  std::wstring defaultFolder_;
  // Hidden after the check, kept so that its animation thread has a window.
  SplashDialog splash_;
};

}  // namespace sfx
