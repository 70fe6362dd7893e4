#include "stub/extraction_worker.h"

#include <cstdint>
#include <utility>

#include "common/file_layer.h"
#include "stub/held_folder_output.h"

namespace sfx {

std::wstring FindCleanupRoot(const std::wstring& folder) {
  std::wstring candidate = folder;
  std::wstring last = folder;
  while (!IsExistingFolder(candidate)) {
    size_t cut = candidate.rfind(L'\\');
    if (cut == std::wstring::npos || cut < 4) return candidate;
    last = candidate;
    candidate.resize(cut);
  }
  return last;
}

CancelHold::CancelHold() : answered_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

void CancelHold::Open(PackageArchive& archive) {
  // The event first: a worker that sees the flag must find the event reset.
  ResetEvent(answered_.get());
  promptOpen_.store(true);
  // Waits for writes under way (a block each at most); nothing is written
  // while the question is on the screen.
  archive.HoldWrites();
  heldArchive_ = &archive;
}

void CancelHold::Close() {
  if (heldArchive_) heldArchive_->ReleaseWrites();
  heldArchive_ = nullptr;
  promptOpen_.store(false);
  SetEvent(answered_.get());
}

void CancelHold::WaitWhileOpen() const {
  while (promptOpen_.load()) {
    // Without the event (creation failed) a short sleep still keeps the
    // processor free.
    if (!answered_ || WaitForSingleObject(answered_.get(), INFINITE) != WAIT_OBJECT_0) Sleep(20);
  }
}

int OnExtractProgress(int code, const void* data, void* context) {
  auto& run = *static_cast<ExtractionRun*>(context);
  run.hold.WaitWhileOpen();
  if (code == kProgressPackedBytes) {
    // Setting the bar is a cross-thread message that waits for the window's
    // thread; for every 8 KiB step that would dominate the run. Move it in
    // steps of a thousandth of its range instead (and at its end).
    int position = static_cast<int>(*static_cast<const int64_t*>(data));
    int step = run.progressTotal / 1000 > 1 ? run.progressTotal / 1000 : 1;
    if (position >= run.shownPosition + step ||
        (position >= run.progressTotal && run.shownPosition < run.progressTotal)) {
      run.shownPosition = position;
      run.window->SetProgressPosition(position);
      // The worker owns no windows, but anything posted to its queue (by the
      // system or a hook) must not pile up for the whole extraction. Looking
      // is a round trip to the window server under Wine: do it as the bar
      // moves, not for every block.
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  return 0;
}

void TakeUnpackFolder(HandOffJob& job, UnpackFolder target) {
  job.targetFolder = std::move(target.path);
  job.heldFolder = std::move(target.held);
  job.cleanup = std::move(target.cleanup);
  job.levels = std::move(target.levels);
  job.cleanupRoot = job.cleanup.valid() ? job.cleanup.path : FindCleanupRoot(job.targetFolder);
}

HandOffResult RunExtractionWorker(ExtractionRun& run) {
  PackageArchive& archive = *run.job.archive;
  run.progressTotal = static_cast<int>(archive.GetPackedSize());
  run.window->SetProgressRange(run.progressTotal);
  run.window->SetProgressPosition(0);
  run.shownPosition = 0;
  run.extractionRunning.store(true);
  if (run.job.heldFolder) {
    // Every file is created new inside the held folder, relative to it.
    HeldFolderOutput output(run.job.targetFolder, run.job.heldFolder.get());
    archive.SetOutput(output);
    run.job.extractionResult = archive.ExtractAll(run.job.targetFolder, OnExtractProgress, &run);
    archive.SetOutput(DiskOutput());
  } else {
    run.job.extractionResult = archive.ExtractAll(run.job.targetFolder, OnExtractProgress, &run);
  }
  // An entry whose data failed their check means a damaged package (said
  // without a name), not a file that cannot be written.
  const EntryFailure& failure = archive.FirstFailure();
  run.job.firstFailedEntry = IsDamageInPackage(failure.problem) ? std::wstring() : failure.name;
  run.job.firstFailure = failure.problem;
  // From here on a Cancel ends the dialog without a question. A question
  // opened just before is answered first, so that a Yes still counts.
  run.extractionRunning.store(false);
  run.hold.WaitWhileOpen();
  HandOffResult result = HandOffToInstaller(run.job, *run.window, run.environment);
  run.window->Finish();
  return result;
}

}  // namespace sfx
