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
  run_.job.targetFolder = std::move(target.path);
  run_.job.heldFolder = std::move(target.held);
  run_.job.deleteAfterInstall = true;
  run_.environment = environment;
  run_.window = this;
}

HandOffResult SilentExtraction::Run() {
  // Taken before anything is written, as the progress dialog does.
  run_.job.cleanupRoot = FindCleanupRoot(run_.job.targetFolder);
  return RunExtractionWorker(run_);
}

void SilentExtraction::ShowError(UINT stringId, const std::vector<std::wstring>& args) {
  ShowStubMessage(state_, stringId, MB_OK | MB_ICONERROR, args);
}

}  // namespace sfx
