#include "stub/extraction_worker.h"

#include <cstdint>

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

void CancelHold::Open() {
  // The event first: a worker that sees the flag must find the event reset.
  ResetEvent(answered_.get());
  promptOpen_.store(true);
}

void CancelHold::Close() {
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
    int position = static_cast<int>(*static_cast<const int64_t*>(data) >> run.progressShift);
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

HandOffResult RunExtractionWorker(ExtractionRun& run) {
  PackageArchive& archive = *run.job.archive;
  const int64_t packed = archive.GetPackedSize();
  run.progressShift = 0;
  while ((packed >> run.progressShift) > 0x7FFFFFFF) ++run.progressShift;
  run.progressTotal = static_cast<int>(packed >> run.progressShift);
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
  run.job.firstFailedEntry = archive.FirstFailure().name;
  // From here on a Cancel ends the dialog without a question. A question
  // opened just before is answered first, so that a Yes still counts.
  run.extractionRunning.store(false);
  run.hold.WaitWhileOpen();
  HandOffResult result = HandOffToInstaller(run.job, *run.window, run.environment);
  run.window->Finish();
  return result;
}

}  // namespace sfx
