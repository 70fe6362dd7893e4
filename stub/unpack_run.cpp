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

void UnpackRun::Run() {
  names_ = NamesOfPackage(archive_);
  state_.appTitle = LoadFormattedString(IDS_APP_TITLE, names_.displayName);
  defaultFolder_ = DefaultUnpackFolder(names_);
  if (!CheckPackage(state_, archive_, splash_)) return;

  if (IsReadMeName(archive_.GetEntryName(0))) {
    UnpackDialog dialog(state_, archive_, names_, defaultFolder_);
    dialog.DoModal(nullptr);
  } else {
    RunAutomatic();
  }
}

// What the unpack dialog would do with its proposed folder if its Extract
// button were pressed at once, without the dialog: the same space check, the
// same folder checks and messages, the same progress window.
void UnpackRun::RunAutomatic() {
  const int64_t required = archive_.GetUnpackedSize();
  if (!CheckFreeSpace(defaultFolder_, required).enough) {
    ShowStubMessage(state_, IDS_NO_SPACE, MB_OK,
                    {names_.displayName, defaultFolder_, RequiredSpaceText(required)});
    return;
  }
  UnpackFolder target;
  if (ValidateFolder(state_, defaultFolder_))
    target = CreateUnpackTarget(state_, names_, defaultFolder_, FolderOrigin::kProposed);
  if (!target.created()) {
    ShowStubMessage(state_, IDS_NO_ACCESS, MB_OK, {names_.displayName, defaultFolder_});
    return;
  }
  // The files go after installation: the dialog's check box starts checked.
  ExtractProgressDialog progress(state_, archive_, std::move(target), true);
  progress.DoModal(nullptr);
}

}  // namespace sfx
