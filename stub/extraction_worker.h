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
#include "stub/unpack_folder.h"

namespace sfx {

// The folder to remove after a cancel or the installation: the outermost
// level of `folder` that does not exist yet, or `folder` itself when it
// exists. Never climbs to a drive root: a level whose last backslash comes
// before position 4 is the answer itself. Call before anything is extracted.
std::wstring FindCleanupRoot(const std::wstring& folder);

// Holds the extraction while the cancel question is on the screen: the
// worker between two engine steps, blocked on an event instead of spinning,
// and the engine's decoding threads before their next write.
class CancelHold {
 public:
  CancelHold();
  CancelHold(const CancelHold&) = delete;
  CancelHold& operator=(const CancelHold&) = delete;

  // User-interface thread: the question opens / has been answered. Once
  // Open returns, `archive`'s extraction writes nothing until Close.
  void Open(PackageArchive& archive);
  void Close();
  bool IsOpen() const { return promptOpen_.load(); }
  // Worker: returns once no question is open.
  void WaitWhileOpen() const;

 private:
  std::atomic<bool> promptOpen_{false};  // cancelPromptOpen
  UniqueKernelHandle answered_;          // manual reset, signalled while no question is open
  PackageArchive* heldArchive_ = nullptr;  // the one whose writes Open held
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
  int progressTotal = 0;  // GetPackedSize as a signed 32-bit value
  int shownPosition = 0;  // the bar's position as last set
};

// Hands the unpack folder `target` to `job`, with its holds, and takes the
// clean-up root before anything is written into it.
void TakeUnpackFolder(HandOffJob& job, UnpackFolder target);

// The worker's whole run: extraction with progress, then the hand-off (which
// starts nothing when ExtractAll reported a failure), then Finish.
HandOffResult RunExtractionWorker(ExtractionRun& run);

// The engine's progress callback; `context` is the ExtractionRun. Waits while
// the cancel question is open (the engine's decoding threads wait before
// their next write meanwhile), moves the bar on code 1003 (compressed bytes
// consumed) and, each time the bar moves, serves the worker's own queue.
int OnExtractProgress(int code, const void* data, void* context);

}  // namespace sfx
