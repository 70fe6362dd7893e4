// The progress window of the extraction run (dialog 135). Starts a worker
// thread that unpacks the package into the target folder, hands over to the
// setup program and cleans up, then ends the dialog.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "common/unique_handle.h"
#include "common/worker_thread.h"
#include "engine/package_archive.h"
#include "framework/dialog.h"
#include "stub/extraction_worker.h"
#include "stub/installer_handoff.h"
#include "stub/resource.h"
#include "stub/stub_state.h"
#include "stub/unpack_folder.h"

namespace sfx {

class ExtractProgressDialog : public Dialog, private ExtractionWindow {
 public:
  enum { IDD = IDD_EXTRACT_PROGRESS };

  // `archive` is borrowed and must outlive the dialog. Run with DoModal(); it
  // returns IDOK once the worker is done, IDCANCEL when the user cancelled
  // before extraction began or the worker could not be started (whatever
  // the worker wrote is removed before the object goes away).
  // `target` is the unpack folder, held until the setup program has started.
  ExtractProgressDialog(StubState& state, PackageArchive& archive, UnpackFolder target,
                        bool deleteAfterInstall);
  // The same with the hand-off's system services replaced (tests).
  ExtractProgressDialog(StubState& state, PackageArchive& archive, UnpackFolder target,
                        bool deleteAfterInstall, const HandOffEnvironment& environment);
  // Waits for the worker if it is still running, serving what it sends to
  // this thread meanwhile.
  ~ExtractProgressDialog() override;

  // What the hand-off reported; meaningful once DoModal has returned IDOK
  // (the worker sets it before it ends the dialog).
  HandOffResult handOffResult() const { return handOffResult_.load(); }
  // The hand-off's job; its results are meaningful as handOffResult's.
  const HandOffJob& job() const { return run_.job; }

  // What the command line adds (stub_switches.h): the setup program's
  // arguments, and unpacking only. Call before DoModal.
  void SetCommandLine(std::wstring setupArguments, bool extractOnly) {
    run_.job.setupArguments = std::move(setupArguments);
    run_.job.extractOnly = extractOnly;
  }

 protected:
  bool OnInitDialog() override;
  void OnOk() override {}  // Enter must not end the dialog under the running worker
  void OnCancel() override;
  void OnDestroy() override;
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

 private:
  static void WorkerMain(void* self);
  bool StartWorker();
  // On the window's thread: moves the bar to the worker's latest position.
  void ShowLatestPosition();

  // ExtractionWindow, on the worker thread.
  void SetProgressRange(int total) override;
  void SetProgressPosition(int position) override;
  void ShowDoneAndHide() override;
  void Hide() override;
  void ShowError(UINT stringId, const std::vector<std::wstring>& args) override;
  void Finish() override;

  StubState& state_;
  PackageArchive& archive_;
  ExtractionRun run_;
  std::atomic<HandOffResult> handOffResult_{HandOffResult::kCancelled};
  // Fixed before the worker starts, read by it.
  HWND dialogWindow_ = nullptr;
  HWND progressBar_ = nullptr;
  std::atomic<bool> keptHidden_{false};  // set by the worker before the setup program starts
  // The bar's latest position from the worker; the window's thread shows it
  // on a timer (ShowLatestPosition) and remembers what it showed.
  std::atomic<int> latestPosition_{0};
  int shownPosition_ = 0;
  bool firstMoveSent_ = false;  // worker only
  WorkerThread worker_;
};

}  // namespace sfx
