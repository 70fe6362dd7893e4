// sfxstub's unpack dialog (dialog 102), for a package whose first entry is
// its read-me, once the package has passed its check (stub/unpack_run.h):
// it proposes an unpack folder below the user's temporary folder, and the
// user may change it, see the read-me and choose whether the unpacked files
// go after installation.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/unique_handle.h"
#include "engine/package_archive.h"
#include "framework/dialog.h"
#include "stub/package_names.h"
#include "stub/stub_state.h"
#include "stub/stub_switches.h"
#include "stub/styled_label.h"

namespace sfx {

class UnpackDialog : public Dialog {
 public:
  // `state`, `archive` and `switches` must outlive the dialog;
  // `defaultFolder` is the proposed unpack folder. `switches` may name the
  // folder instead (taken as if the user had typed it), arguments for the
  // setup program and unpacking only.
  UnpackDialog(StubState& state, PackageArchive& archive, const PackageNames& names,
               std::wstring defaultFolder, const StubSwitches& switches);

  // The run's exit code (run_outcome.h) once DoModal has returned:
  // kExitCancelled unless the extraction ran.
  DWORD exitCode() const { return exitCode_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnOk() override { Extract(); }
  void OnCancel() override;

 private:
  void FillTexts();
  std::wstring FormatRequiredSpace();
  // The free-space figure of `path`; enables Extract exactly when there is room.
  std::wstring CheckFreeSpace(const std::wstring& path);
  void OnFolderChanged();
  void Browse();
  // Validates the folder, creates the one to unpack into and runs the
  // progress dialog; false (the dialog stays) when the folder is unusable.
  bool Extract();
  std::wstring ItemText(int id) const;

  StubState& state_;
  PackageArchive& archive_;
  const PackageNames names_;
  std::wstring defaultFolder_;
  const StubSwitches& switches_;
  DWORD exitCode_;
  int64_t requiredBytes_ = 0;
  CStyledLabel welcomeLabel_;
  UniqueGdiObject welcomeBitmap_;
  // Guards against a second Browse or Extract while one runs: both run
  // nested message loops in which this dialog still receives commands.
  bool browsing_ = false;
  bool extracting_ = false;
};

}  // namespace sfx
