#include "stub/extract_progress_dialog.h"

#include <commctrl.h>

#include <utility>

#include "framework/strings.h"
#include "stub/package_names.h"
#include "stub/resource.h"
#include "stub/stub_messages.h"

namespace sfx {

namespace {

// Posted by the worker when it is done; ends the dialog with IDOK.
constexpr UINT kWorkerDoneMessage = WM_APP + 1;
// The window's thread shows the worker's latest position on this timer: the
// bar moves about 30 times a second however often the worker reports.
constexpr UINT_PTR kPositionTimer = 1;
constexpr UINT kPositionTimerMs = 33;

}  // namespace

ExtractProgressDialog::ExtractProgressDialog(StubState& state, PackageArchive& archive,
                                             UnpackFolder target, bool deleteAfterInstall)
    : ExtractProgressDialog(state, archive, std::move(target), deleteAfterInstall,
                            SystemHandOffEnvironment()) {}

ExtractProgressDialog::ExtractProgressDialog(StubState& state, PackageArchive& archive,
                                             UnpackFolder target, bool deleteAfterInstall,
                                             const HandOffEnvironment& environment)
    : Dialog(IDD),
      state_(state),
      archive_(archive) {
  run_.job.archive = &archive;
  TakeUnpackFolder(run_.job, std::move(target));
  run_.job.deleteAfterInstall = deleteAfterInstall;
  run_.environment = environment;
  run_.window = this;
}

ExtractProgressDialog::~ExtractProgressDialog() {
  HANDLE worker = worker_.handle();
  if (worker == nullptr) return;
  // The window is gone, but a message the worker sent just before may still
  // wait for this thread: serve such messages while waiting, or both threads
  // would wait for each other. The member's own join then finds it ended.
  for (;;) {
    DWORD woken = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_SENDMESSAGE);
    if (woken != WAIT_OBJECT_0 + 1) break;  // ended, or the wait itself failed
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

bool ExtractProgressDialog::OnInitDialog() {
  const PackageNames names =
      NamesFromAppName(archive_.GetAppName(), LoadStringResource(IDS_DEFAULT_PRODUCT));
  state_.appTitle = LoadFormattedString(IDS_APP_TITLE, names.displayName);
  SetCaption(state_.appTitle);
  SetItemText(IDC_PROGRESS_TEXT, LoadFormattedString(IDS_PROGRESS_TEXT, names.displayName));

  dialogWindow_ = hwnd();
  progressBar_ = Item(IDC_PROGRESS_BAR);
  SendMessageW(progressBar_, PBM_SETRANGE32, 0, 100);
  SendMessageW(progressBar_, PBM_SETPOS, 0, 0);
  SetTimer(hwnd(), kPositionTimer, kPositionTimerMs, nullptr);
  run_.extractionRunning.store(false);
  run_.hold.Close();

  if (!StartWorker()) {
    // Nothing was extracted; the folder is left as a cancelled run leaves it.
    RemoveJobFolders(run_.job, nullptr);
    EndDialog(IDCANCEL);
  }
  return true;
}

bool ExtractProgressDialog::StartWorker() {
  return worker_.Start(&WorkerMain, this);
}

void ExtractProgressDialog::WorkerMain(void* self) {
  auto* dialog = static_cast<ExtractProgressDialog*>(self);
  dialog->handOffResult_.store(RunExtractionWorker(dialog->run_));
}

void ExtractProgressDialog::OnCancel() {
  // A second Cancel while the question is open, or one after Yes: the first
  // one is being dealt with.
  if (run_.hold.IsOpen() || archive_.IsCancelled()) return;

  // Hold first, then look: the worker clears extractionRunning before it
  // looks at the hold, so either it waits for the answer or this sees it has
  // finished extracting.
  run_.hold.Open(archive_);
  if (!run_.extractionRunning.load()) {
    run_.hold.Close();
    // The worker may not have begun yet: the flag makes it extract nothing
    // and remove the cleanup root; the destructor waits for it.
    archive_.Cancel();
    EndDialog(IDCANCEL);
    return;
  }
  if (ShowStubMessage(state_, IDS_CONFIRM_CANCEL, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    ShowWindow(hwnd(), SW_HIDE);
    // Before the worker goes on, so that it writes no further block.
    archive_.Cancel();
  }
  run_.hold.Close();
}

void ExtractProgressDialog::OnDestroy() { KillTimer(hwnd(), kPositionTimer); }

bool ExtractProgressDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                          INT_PTR* result) {
  // The modal loop shows the window when its queue first runs empty, which
  // may come after the worker has hidden it (a small package): once hidden
  // for the setup program, the window refuses to be shown again.
  if (message == WM_WINDOWPOSCHANGING && keptHidden_.load())
    reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
  if (message == WM_TIMER && wParam == kPositionTimer) {
    ShowLatestPosition();
    *result = TRUE;
    return true;
  }
  if (message != kWorkerDoneMessage) return false;
  EndDialog(IDOK);
  *result = TRUE;
  return true;
}

void ExtractProgressDialog::SetProgressRange(int total) {
  SendMessageW(progressBar_, PBM_SETRANGE32, 0, total);
}

void ExtractProgressDialog::SetProgressPosition(int position) {
  // Stored for the timer, not sent: a message sent across threads makes the
  // worker wait for the window's thread and its repaint at every move of the
  // bar, which dominated the extraction under Wine. Only the first move is
  // sent at once: it shows that the unpacking has begun (a Cancel now asks
  // first), and the worker is still extracting while the window takes it.
  latestPosition_.store(position);
  if (position > 0 && !firstMoveSent_) {
    firstMoveSent_ = true;
    SendMessageW(progressBar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }
}

void ExtractProgressDialog::ShowLatestPosition() {
  const int position = latestPosition_.load();
  if (position == shownPosition_) return;
  shownPosition_ = position;
  SendMessageW(progressBar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void ExtractProgressDialog::ShowDoneAndHide() {
  // At once, not on the timer: the full bar is on the screen before the
  // window hides and the setup program starts.
  latestPosition_.store(run_.progressTotal);
  SendMessageW(progressBar_, PBM_SETPOS, static_cast<WPARAM>(run_.progressTotal), 0);
  Hide();
}

void ExtractProgressDialog::Hide() {
  keptHidden_.store(true);
  ShowWindow(dialogWindow_, SW_HIDE);
}

void ExtractProgressDialog::ShowError(UINT stringId, const std::vector<std::wstring>& args) {
  // On the worker thread, which owns no window: the box has no owner.
  ShowStubMessage(state_, stringId, MB_OK | MB_ICONERROR, args);
}

void ExtractProgressDialog::Finish() { PostMessageW(dialogWindow_, kWorkerDoneMessage, 0, 0); }

}  // namespace sfx
