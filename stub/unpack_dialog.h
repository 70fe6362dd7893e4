// sfxstub's main window (dialog 102). Its initialisation checks the package
// and proposes an unpack folder below the user's temporary folder. A package
// whose first entry is its read-me gets the interactive dialog: the user may
// change the folder, see the read-me and choose whether the unpacked files go
// after installation. Any other package is unpacked at once into the
// proposed folder, without the dialog ever showing.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "common/unique_handle.h"
#include "engine/package_archive.h"
#include "framework/dialog.h"
#include "stub/package_names.h"
#include "stub/splash_dialog.h"
#include "stub/stub_state.h"
#include "stub/styled_label.h"

namespace sfx {

class UnpackDialog : public Dialog {
 public:
  // `state` must outlive the dialog; its application title is set here.
  explicit UnpackDialog(StubState& state);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnOk() override { Extract(); }
  void OnCancel() override;

 private:
  void FillTexts();
  void DecideStartMode();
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
  // Owned for the whole run; the progress dialog borrows it.
  PackageArchive archive_;
  PackageNames names_;
  std::wstring defaultFolder_;
  int64_t requiredBytes_ = 0;
  CStyledLabel welcomeLabel_;
  UniqueGdiObject welcomeBitmap_;
  // Hidden after the check, kept so its animation thread has a window.
  SplashDialog splash_;
  // Guards against a second Browse or Extract while one runs: both run
  // nested message loops in which this dialog still receives commands.
  bool browsing_ = false;
  bool extracting_ = false;
};

}  // namespace sfx
