/*
 * Fills an extraction run with its job and environment and gives it to the worker, with this
 * object as the window the worker reports to.
 */
#include "stub/silent_extraction.h"

#include <utility>

#include "stub/stub_messages.h"

namespace sfx {

SilentExtraction::SilentExtraction(const StubState& state, PackageArchive& archive,
                                   UnpackFolder target, std::wstring setupArguments,
                                   bool extractOnly, const HandOffEnvironment& environment)
    : state_(state) {
  run_.job.setupArguments = std::move(setupArguments);
  run_.job.extractOnly = extractOnly;
  run_.job.archive = &archive;
  TakeUnpackFolder(run_.job, std::move(target));
  run_.job.deleteAfterInstall = true;
  run_.environment = environment;
  // The run now points back at this object, so a copied or moved one would still report to the
  // original.
  run_.window = this;
}

HandOffResult SilentExtraction::Run() {
  return RunExtractionWorker(run_);
}

void SilentExtraction::ShowError(UINT stringId, const std::vector<std::wstring>& args) {
  ShowStubMessage(state_, stringId, MB_OK | MB_ICONERROR, args);
}

}  // namespace sfx
