#include "builder/build_dialog.h"

#include <windows.h>
#include <commctrl.h>

#include <climits>

#include "builder/build_progress.h"
#include "common/file_layer.h"
#include "common/folder_chain.h"
#include "engine/package_assembly.h"
#include "framework/message_box.h"
#include "framework/message_pump.h"
#include "framework/strings.h"

namespace sfx {

namespace {

BuildExitCode OutcomeOfBuild(int result, ListFileStatus listStatus, const WriteFailure& failure) {
  if (failure.problem == WriteProblem::kPackageTooLarge) return kExitPackageTooLarge;
  switch (result) {
    case kResultSuccess:
      return kExitSuccess;
    case kResultEmptyTable:
      // After message 3 or 4 the list text was empty: report that cause.
      if (listStatus == ListFileStatus::kReadError) return kExitListFileUnreadable;
      if (listStatus == ListFileStatus::kOutOfMemory) return kExitOutOfMemory;
      return kExitNothingToPack;
    case kResultNoStubResource:
      return kExitNoStubResource;
    case kResultReadFailed:
      return kExitSourceUnreadable;
    default:
      return kExitTargetNotWritten;
  }
}

struct ProblemReport {
  ListProblem problem;
  UINT message;
  BuildExitCode exitCode;
  bool namesListFile;  // the message names the list file, not the problem's path
};
constexpr ProblemReport kProblemReports[] = {
    {ListProblem::kUnreadableFile, IDS_FILE_UNREADABLE, kExitSourceUnreadable, false},
    {ListProblem::kRefusedName, IDS_NAME_REFUSED, kExitNameRefused, false},
    {ListProblem::kTooManyFiles, IDS_TOO_MANY_FILES, kExitTooManyFiles, false},
    {ListProblem::kFileTooLarge, IDS_FILE_TOO_LARGE, kExitFileTooLarge, false},
    {ListProblem::kBadRoot, IDS_BAD_ROOT, kExitBadRoot, false},
    {ListProblem::kNameClash, IDS_NAME_CLASH, kExitNameClash, false},
    {ListProblem::kFolderLoop, IDS_FILE_UNREADABLE, kExitSourceUnreadable, false},
    {ListProblem::kListLine, IDS_LIST_LINE, kExitListLine, true},
    {ListProblem::kTargetIsInput, IDS_TARGET_IS_INPUT, kExitTargetIsInput, false},
    {ListProblem::kTargetInFolder, IDS_TARGET_IS_INPUT, kExitTargetIsInput, false},
    // A method= line this builder cannot follow: the list cannot be read as meant.
    {ListProblem::kUnknownMethod, IDS_READ_ERROR, kExitListFileUnreadable, true},
};

}  // namespace

BuildDialog::BuildDialog(const BuilderPaths& paths) : Dialog(IDD), paths_(paths) {
  // Frame, minimised window and drag icon; LoadIconW's icons are shared.
  SetIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP)));
}

bool BuildDialog::OnInitDialog() {
  startPending_ = true;
  title_ = LoadStringResource(IDS_TITLE);
  SetCaption(title_);
  SetItemText(IDC_MESSAGE, LoadStringResource(IDS_PLEASE_WAIT));
  SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, 100);
  SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, 0, 0);
  ReadList();
  paused_ = false;
  return true;
}

void BuildDialog::ReadList() {
  std::wstring text;
  int notUtf8Line = 0;
  listStatus_ = ReadListFile(paths_.listFilePath, &text, &notUtf8Line);
  switch (listStatus_) {
    case ListFileStatus::kRead:
      break;
    case ListFileStatus::kMissing:
      ShowListMessage(IDS_MISSING_FILE);
      startPending_ = false;
      stage_ = Stage::kFinished;
      outcome_ = kExitListFileMissing;
      EndDialog(IDCANCEL);
      return;
    case ListFileStatus::kReadError:
      ShowListMessage(IDS_READ_ERROR);
      break;
    case ListFileStatus::kOutOfMemory:
      ShowListMessage(IDS_NO_MEMORY);
      break;
  }
  // After messages 3 and 4 the text is empty: the build finds nothing to pack.
  ListOutcome list = ApplyListText(text, archive_, notUtf8Line);
  targetPath_ = list.target;
  // Refused before anything is opened for writing: the target must not be
  // an input, nor lie where a later build would pack it.
  if (list.problem == ListProblem::kNone && !targetPath_.empty())
    list = CheckListTarget(archive_, targetPath_);
  if (list.problem != ListProblem::kNone) RefuseList(list);
}

void BuildDialog::RefuseList(const ListOutcome& list) {
  for (const ProblemReport& report : kProblemReports) {
    if (report.problem != list.problem) continue;
    // A clash names the file listed first, then the one that met its name.
    if (list.problem == ListProblem::kNameClash)
      ShowListMessage(report.message, list.earlierPath, list.path);
    else if (list.problem == ListProblem::kListLine)
      ShowListMessage(report.message, paths_.listFilePath, std::to_wstring(list.line));
    else if (list.problem == ListProblem::kTargetIsInput || list.problem == ListProblem::kTargetInFolder)
      ShowListMessage(report.message, list.path, list.earlierPath);
    else
      ShowListMessage(report.message, report.namesListFile ? paths_.listFilePath : list.path);
    outcome_ = report.exitCode;
  }
  // Nothing has been written: a package holds every listed file or none.
  startPending_ = false;
  stage_ = Stage::kFinished;
  EndDialog(IDCANCEL);
}

void BuildDialog::ShowListMessage(UINT stringId) { ShowListMessage(stringId, paths_.listFilePath); }

void BuildDialog::ShowListMessage(UINT stringId, const std::wstring& path,
                                  const std::wstring& secondPath) {
  ShowMessageBox(hwnd(), LoadFormattedString(stringId, path, secondPath), title_,
                 MB_OK | MB_ICONWARNING);
}

void BuildDialog::OnPaint() {
  PaintDefault();
  if (!startPending_) return;
  startPending_ = false;
  // Posted rather than sent: the build then runs from the dialog's message
  // loop once this paint has finished, not nested inside it.
  PostMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
               reinterpret_cast<LPARAM>(Item(IDC_START)));
}

bool BuildDialog::OnCommand(int id, int code, HWND control) {
  if (id == IDC_START) {
    RunBuild();
    return true;
  }
  return Dialog::OnCommand(id, code, control);
}

void BuildDialog::RunBuild() {
  if (stage_ != Stage::kNotStarted) return;  // a second Start command does nothing
  RedrawWindow(hwnd(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  SetProgressRange(archive_.RefreshSizes());
  size_t separator = targetPath_.rfind(L'\\');
  if (separator != std::wstring::npos) CreateFolderChain(targetPath_.substr(0, separator));
  stage_ = Stage::kBuilding;

  std::wstring splashPath = paths_.builderFolder + L"\\TempSplashImage.gif";
  if (!CanRead(splashPath)) splashPath.clear();
  archive_.SetWriteJobs(0);  // one thread per processor; progress still comes on this thread
  int result = BuildPackage(archive_, IDR_SFX_EXE, targetPath_, BuildProgress, this, splashPath);

  stage_ = Stage::kFinished;
  outcome_ = archive_.IsCancelled() ? kExitCancelled
                                    : OutcomeOfBuild(result, listStatus_, archive_.LastWriteFailure());
  EndDialog(IDOK);
}

void BuildDialog::SetProgressRange(int64_t total) {
  progressShift_ = 0;
  while ((total >> progressShift_) > INT_MAX) ++progressShift_;
  progressRange_ = static_cast<int>(total >> progressShift_);
  progressStep_ = progressRange_ / 1000 > 1 ? progressRange_ / 1000 : 1;
  shownPosition_ = 0;
  SendMessageW(Item(IDC_PROGRESS), PBM_SETRANGE32, 0, progressRange_);
  SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, 0, 0);
}

void BuildDialog::ShowSourceBytes(int64_t consumed) {
  // Every 8 KiB would mean thousands of repaints that no eye can tell apart;
  // move the bar in steps of a thousandth of its range.
  int position = static_cast<int>(consumed >> progressShift_);
  if (position <= shownPosition_) return;
  if (position < shownPosition_ + progressStep_ && position < progressRange_) return;
  shownPosition_ = position;
  SendMessageW(Item(IDC_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void BuildDialog::PumpMessages() { PumpWaitingMessages(hwnd()); }

void BuildDialog::OnOk() {
  // Enter must not end the dialog: only the build run closes it.
}

void BuildDialog::OnCancel() {
  if (stage_ == Stage::kNotStarted) {
    startPending_ = false;
    stage_ = Stage::kFinished;  // a Start command already posted must not build
    outcome_ = kExitCancelled;
    EndDialog(IDCANCEL);
    return;
  }
  // Nested inside the build: ask once, and not again once stopping was chosen.
  if (stage_ != Stage::kBuilding || paused_ || archive_.IsCancelled()) return;
  paused_ = true;
  int answer = ShowMessageBox(hwnd(), LoadStringResource(IDS_CONFIRM_STOP), title_,
                              MB_YESNO | MB_ICONQUESTION);
  if (answer == IDYES) {
    ShowWindow(hwnd(), SW_HIDE);
    paused_ = false;
    archive_.Cancel();
  } else {
    paused_ = false;
  }
}

}  // namespace sfx
