// The extraction worker: the thread that unpacks the package, then hands over
// to the setup program (installer_handoff.h), while the progress window's
// thread only runs the window and asks the cancel question.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>

#include "common/unique_handle.h"
#include "engine/package_archive.h"
#include "stub/installer_handoff.h"

namespace sfx {

// The folder to remove after a cancel or the installation: the outermost
// level of `folder` that does not exist yet, or `folder` itself when it
// exists. Never climbs to a drive root: a level whose last backslash comes
// before position 4 is the answer itself. Call before anything is extracted.
std::wstring FindCleanupRoot(const std::wstring& folder);

// Holds the worker between two engine steps while the cancel question is on
// the screen. The worker blocks on an event meanwhile instead of spinning.
class CancelHold {
 public:
  CancelHold();
  CancelHold(const CancelHold&) = delete;
  CancelHold& operator=(const CancelHold&) = delete;

  // User-interface thread: the question opens / has been answered.
  void Open();
  void Close();
  bool IsOpen() const { return promptOpen_.load(); }
  // Worker: returns once no question is open.
  void WaitWhileOpen() const;

 private:
  std::atomic<bool> promptOpen_{false};  // cancelPromptOpen
  UniqueKernelHandle answered_;          // manual reset, signalled while no question is open
};

// The progress window as the worker sees it. Called on the worker thread.
class ExtractionWindow : public HandOffWindow {
 public:
  virtual void SetProgressRange(int total) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // Ends the progress dialog with IDOK.
  virtual void Finish() = 0;

 protected:
  ~ExtractionWindow() = default;
};

// What one extraction run shares between the two threads. The archive and the
// window outlive the worker.
struct ExtractionRun {
  HandOffJob job;
  HandOffEnvironment environment;
  ExtractionWindow* window = nullptr;
  std::atomic<bool> extractionRunning{false};
  CancelHold hold;
  int progressTotal = 0;  // GetPackedSize shifted right by progressShift
  int progressShift = 0;  // so that a package over 2 GiB fits the bar's range
  int shownPosition = 0;  // the bar's position as last set
};

// The worker's whole run: extraction with progress, then the hand-off (which
// starts nothing when ExtractAll reported a failure), then Finish.
HandOffResult RunExtractionWorker(ExtractionRun& run);

// The engine's progress callback; `context` is the ExtractionRun. Waits while
// the cancel question is open (the engine's decoding threads stop a few
// entries further on), moves the bar on code 1003 (compressed bytes
// consumed) and, each time the bar moves, serves the worker's own queue.
int OnExtractProgress(int code, const void* data, void* context);

}  // namespace sfx
