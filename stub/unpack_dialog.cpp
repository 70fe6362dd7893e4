/*
 * Lets the user settle on an unpack folder and then unpacks the package into it. Any change to the
 * folder text, whether from FillTexts, typing or Browse, comes back as a change command that
 * repeats the free-space check and switches the Extract button. Extract hides this window, runs
 * the progress dialog on the same state and archive, and leaves an exit code for the caller to
 * read after DoModal.
 */
#include "stub/unpack_dialog.h"

#include <cwchar>
#include <utility>
#include <vector>

#include "framework/strings.h"
#include "stub/disk_space.h"
#include "stub/extract_progress_dialog.h"
#include "stub/folder_picker.h"
#include "stub/read_me.h"
#include "stub/resource.h"
#include "stub/run_outcome.h"
#include "stub/unpack_run.h"
#include "stub/welcome_title.h"

namespace sfx {

// A folder from the command line takes the place of the proposal. The exit code starts as
// cancelled, so closing the dialog without extracting has nothing more to set.
UnpackDialog::UnpackDialog(StubState& state, PackageArchive& archive, const PackageNames& names,
                           std::wstring defaultFolder, const StubSwitches& switches)
    : Dialog(IDD_UNPACK),
      state_(state),
      archive_(archive),
      names_(names),
      defaultFolder_(switches.chosenFolder().empty() ? std::move(defaultFolder)
                                                     : switches.chosenFolder()),
      switches_(switches),
      exitCode_(kExitCancelled) {}

bool UnpackDialog::OnInitDialog() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  SetIcon(LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP)));
  welcomeBitmap_.reset(LoadImageW(instance, MAKEINTRESOURCEW(IDB_WELCOME), IMAGE_BITMAP, 0, 0,
                                  LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT));
  // The picture control does not take ownership of the bitmap, so welcomeBitmap_ has to keep it
  // alive while the control shows it.
  SendMessageW(Item(IDC_WELCOME_PICTURE), STM_SETIMAGE, IMAGE_BITMAP,
               reinterpret_cast<LPARAM>(welcomeBitmap_.get()));
  welcomeLabel_.Subclass(Item(IDC_WELCOME_TITLE));

  FillTexts();
  return true;
}

void UnpackDialog::FillTexts() {
  const std::wstring& display = names_.displayName;
  SetCaption(LoadFormattedString(IDS_CAPTION, display));

  // Bold is set first because the title below is measured in the font read back from the label.
  welcomeLabel_.SetFontBold(TRUE);
  RECT label{};
  GetWindowRect(Item(IDC_WELCOME_TITLE), &label);
  welcomeLabel_.SetText(
      FitWelcomeTitle(display, welcomeLabel_.GetLabelFont(), label.right - label.left));

  SetItemText(IDC_DESCRIPTION, LoadFormattedString(IDS_DESCRIPTION, display));
  SetItemText(IDC_FOLDER_LABEL, LoadStringResource(IDS_FOLDER));

  SetItemText(IDC_FOLDER, defaultFolder_);  // the change handler runs once

  SetItemText(IDC_BROWSE, LoadStringResource(IDS_BROWSE));
  SetItemText(IDC_REQUIRED_LABEL, LoadStringResource(IDS_REQUIRED));
  // Has to come before the free-space check below: it stores requiredBytes_, which was still 0
  // when filling the folder field ran the change handler.
  SetItemText(IDC_REQUIRED_SPACE, LoadFormattedString(IDS_REQUIRED_MB, FormatRequiredSpace()));
  SetItemText(IDC_FREE_LABEL, LoadStringResource(IDS_FREE));
  SetItemText(IDC_FREE_SPACE, LoadFormattedString(IDS_FREE_MB, CheckFreeSpace(defaultFolder_)));
  SetItemText(IDC_DELETE_AFTER, LoadStringResource(IDS_DELETE_AFTER));
  CheckDlgButton(hwnd(), IDC_DELETE_AFTER, BST_CHECKED);
  SetItemText(IDC_SHOW_README, LoadStringResource(IDS_SHOW_README));
  SetItemText(IDCANCEL, LoadStringResource(IDS_CANCEL));
  SetItemText(IDOK, LoadStringResource(IDS_EXTRACT));
}

std::wstring UnpackDialog::FormatRequiredSpace() {
  requiredBytes_ = archive_.GetUnpackedSize();
  return RequiredSpaceText(archive_.GetUnpackedSize(), UserDecimalSeparator());
}

std::wstring UnpackDialog::CheckFreeSpace(const std::wstring& path) {
  // The sfx:: prefix is needed, as the member of the same name hides the free function.
  const FreeSpaceCheck check = sfx::CheckFreeSpace(path, requiredBytes_);
  EnableWindow(Item(IDOK), check.enough);
  return check.text;
}

bool UnpackDialog::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case IDC_FOLDER:
      if (code == EN_CHANGE) OnFolderChanged();
      return true;
    case IDC_BROWSE:
      if (code == BN_CLICKED) Browse();
      return true;
    case IDC_SHOW_README:
      // The read-me comes out of the same archive that an extraction reads, so it is not opened
      // during one.
      if (code == BN_CLICKED && !extracting_) ShowReadMeFile(state_, archive_, hwnd());
      return true;
    default:
      return Dialog::OnCommand(id, code, control);
  }
}

void UnpackDialog::OnFolderChanged() {
  SetItemText(IDC_FREE_SPACE, LoadFormattedString(IDS_FREE_MB, CheckFreeSpace(ItemText(IDC_FOLDER))));
}

void UnpackDialog::Browse() {
  if (browsing_ || extracting_) return;
  browsing_ = true;
  const std::wstring picked = PickFolder();
  browsing_ = false;
  // The picker runs a message loop, so this dialog may have been closed or an extraction started
  // meanwhile. Setting the text also refreshes the free space.
  if (!picked.empty() && hwnd() && !extracting_) SetItemText(IDC_FOLDER, picked);
}

void UnpackDialog::OnCancel() {
  // While the progress dialog runs, cancelling is its business.
  if (!extracting_) EndDialog(IDCANCEL);
}

bool UnpackDialog::Extract() {
  if (extracting_) return true;  // already under way
  const std::wstring chosen = ItemText(IDC_FOLDER);
  // A folder from the command line counts as typed.
  const bool proposed = chosen == defaultFolder_ && switches_.chosenFolder().empty();
  // With the proposal left as it is, the origin is kProposed; the same text given on the command
  // line makes it kUser, which puts an existing folder's files into a subfolder.
  UnpackFolder target = CreateUnpackTarget(state_, names_, chosen,
                                           proposed ? FolderOrigin::kProposed : FolderOrigin::kUser);
  // extracting_ is still false here, so the user can correct the folder and press Extract again.
  if (!target.created()) return false;
  extracting_ = true;
  ShowWindow(hwnd(), SW_HIDE);
  const bool deleteAfterInstall = IsDlgButtonChecked(hwnd(), IDC_DELETE_AFTER) == BST_CHECKED;
  ExtractProgressDialog progress(state_, archive_, std::move(target), deleteAfterInstall);
  progress.SetCommandLine(switches_.setupArguments, switches_.extractOnly());
  progress.DoModal(nullptr);
  // Replaces the initial kExitCancelled, also when the extraction itself failed or was stopped.
  exitCode_ = ExitCodeOfHandOff(progress.handOffResult(), progress.job());
  LogHandOff(state_, progress.handOffResult(), progress.job());
  EndDialog(IDOK);
  return true;
}

std::wstring UnpackDialog::ItemText(int id) const {
  HWND item = Item(id);
  const int length = GetWindowTextLengthW(item);
  if (length <= 0) return {};
  // One more than the length, for the terminating null: "C:\Tmp" has length 6 and needs 7. The
  // result is cut to the count really copied, since the reported length may be too large.
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(item, buffer.data(), length + 1);
  return std::wstring(buffer.data(), static_cast<size_t>(got > 0 ? got : 0));
}

}  // namespace sfx
