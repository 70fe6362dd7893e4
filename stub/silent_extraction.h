// The extraction run of an unattended package (/S): the progress dialog's
// worker, hand-off and clean-up, run on the calling thread without a window.
// There is no cancel; a message the run would show goes to the log only
// (stub_messages.h).
#pragma once
#include <string>

#include "engine/package_archive.h"
#include "stub/extraction_worker.h"
#include "stub/stub_state.h"
#include "stub/unpack_folder.h"

namespace sfx {

class SilentExtraction : private ExtractionWindow {
 public:
  // `state` and `archive` must outlive the object; `target` is the held
  // unpack folder. The files are removed after the setup program, as when
  // the unpack dialog's check box stays checked.
  SilentExtraction(const StubState& state, PackageArchive& archive, UnpackFolder target,
                   std::wstring setupArguments, bool extractOnly,
                   const HandOffEnvironment& environment);

  // Extracts, hands off and cleans up; returns when all is done.
  HandOffResult Run();
  const HandOffJob& job() const { return run_.job; }

 private:
  void SetProgressRange(int) override {}
  void SetProgressPosition(int) override {}
  void ShowDoneAndHide() override {}
  void Hide() override {}
  void ShowError(UINT stringId, const std::vector<std::wstring>& args) override;
  void Finish() override {}

  const StubState& state_;
  ExtractionRun run_;
};

}  // namespace sfx
