#include "stub/unpack_run.h"

#include <utility>

#include "common/file_layer.h"
#include "common/folder_tools.h"
#include "common/process_environment.h"
#include "common/secure_folder.h"
#include "engine/entry_names.h"
#include "framework/strings.h"
#include "stub/check_package.h"
#include "stub/disk_space.h"
#include "stub/extract_progress_dialog.h"
#include "stub/folder_validation.h"
#include "stub/resource.h"
#include "stub/run_outcome.h"
#include "stub/silent_extraction.h"
#include "stub/stub_messages.h"
#include "stub/unpack_dialog.h"
#include "stub/unpack_folder.h"

namespace sfx {

PackageNames NamesOfPackage(PackageArchive& archive) {
  return NamesFromAppName(archive.GetAppName(), LoadStringResource(IDS_DEFAULT_PRODUCT));
}

std::wstring DefaultUnpackFolder(const PackageNames& names) {
  return ExpandToLongPath(EnvironmentValue(L"TMP")) + L"\\" + names.folderName;
}

UnpackFolder CreateUnpackTarget(const StubState& state, const PackageNames& names,
                                std::wstring chosen, FolderOrigin origin) {
  if (!ValidateFolder(state, chosen)) return {};
  // An existing folder is never unpacked into directly, so the clean-up
  // removes only what this run made. A folder the user picked gets a
  // subfolder of the package's own. The proposal lies in the temporary
  // folder, which may be shared: whoever made a folder there first could
  // rename or replace anything made inside it, so the package takes a new
  // name beside it instead.
  if (origin == FolderOrigin::kUser && OpenFolderChain(chosen).status == ChainStatus::kOpened) {
    if (chosen.back() != L'\\') chosen += L'\\';
    chosen += names.displayName;
  }
  const std::wstring security = WorkFolderSecurity();
  UnpackFolder target = CreateNewUnpackFolder(chosen, security.c_str());
  if (!target.created()) ShowStubMessage(state, IDS_INVALID_FOLDER, MB_OK | MB_ICONERROR);
  return target;
}

UnpackRun::UnpackRun(StubState& state, std::unique_ptr<ByteSource> package)
    : state_(state), archive_(std::move(package)) {}

DWORD UnpackRun::Run(const StubSwitches& switches) {
  names_ = NamesOfPackage(archive_);
  state_.appTitle = LoadFormattedString(IDS_APP_TITLE, names_.displayName);
  defaultFolder_ = DefaultUnpackFolder(names_);
  if (!switches.ok()) {
    ShowStubMessage(state_, IDS_BAD_SWITCH, MB_OK | MB_ICONERROR, {switches.badSwitch, kSwitchList});
    return kExitBadSwitch;
  }
  if (!CheckPackage(state_, archive_, splash_)) return kExitDamaged;
  state_.log.Line(L"check: passed");

  if (IsReadMeName(archive_.GetEntryName(0)) && !state_.silent) {
    UnpackDialog dialog(state_, archive_, names_, defaultFolder_, switches);
    dialog.DoModal(nullptr);
    return dialog.exitCode();
  }
  return RunAutomatic(switches);
}

// What the unpack dialog would do with its proposed folder (or the one the
// command line chose, as if typed) if its Extract button were pressed at
// once, without the dialog: the same space check, the same folder checks and
// messages, the same progress window (none in a silent run).
DWORD UnpackRun::RunAutomatic(const StubSwitches& switches) {
  const bool chosen = !switches.chosenFolder().empty();
  const std::wstring folder = chosen ? switches.chosenFolder() : defaultFolder_;
  // A chosen folder is checked first: a text that is no folder at all has
  // no free space either, and is a folder fault, not a full disk.
  if (chosen && !ValidateFolder(state_, folder)) {
    ShowStubMessage(state_, IDS_NO_ACCESS, MB_OK, {names_.displayName, folder});
    return kExitFolderUnusable;
  }
  const int64_t required = archive_.GetUnpackedSize();
  if (!CheckFreeSpace(folder, required).enough) {
    ShowStubMessage(state_, IDS_NO_SPACE, MB_OK,
                    {names_.displayName, folder, RequiredSpaceText(required, UserDecimalSeparator())});
    return kExitNoSpace;
  }
  UnpackFolder target;
  if (ValidateFolder(state_, folder))
    target = CreateUnpackTarget(state_, names_, folder,
                                chosen ? FolderOrigin::kUser : FolderOrigin::kProposed);
  if (!target.created()) {
    ShowStubMessage(state_, IDS_NO_ACCESS, MB_OK, {names_.displayName, folder});
    return kExitFolderUnusable;
  }
  state_.log.Line(L"unpack folder: " + target.path);

  HandOffResult result;
  DWORD exitCode;
  if (state_.silent) {
    SilentExtraction run(state_, archive_, std::move(target), switches.setupArguments,
                         switches.extractOnly(), SystemHandOffEnvironment());
    result = run.Run();
    exitCode = ExitCodeOfHandOff(result, run.job());
    LogHandOff(state_, result, run.job());
  } else {
    // The files go after installation: the dialog's check box starts checked.
    ExtractProgressDialog progress(state_, archive_, std::move(target), true);
    progress.SetCommandLine(switches.setupArguments, switches.extractOnly());
    progress.DoModal(nullptr);
    result = progress.handOffResult();
    exitCode = ExitCodeOfHandOff(result, progress.job());
    LogHandOff(state_, result, progress.job());
  }
  return exitCode;
}

}  // namespace sfx
