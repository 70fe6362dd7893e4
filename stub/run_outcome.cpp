/*
 * Turns what a hand-off leaves in its job into the process exit code and the closing lines of the
 * log. Both functions look at the extraction result first and read the setup program's fields only
 * when extraction neither failed nor was cancelled, so the job must be passed as it stands after
 * the run.
 */
#include "stub/run_outcome.h"

#include <string>

#include "common/text.h"

namespace sfx {

DWORD ExitCodeOfHandOff(HandOffResult result, const HandOffJob& job) {
  switch (result) {
    case HandOffResult::kCancelled:
      return kExitCancelled;
    case HandOffResult::kExtractionFailed:
      // No entry named: the archive itself could not be read again.
      return job.firstFailedEntry.empty() ? kExitDamaged : kExitUnpackFailed;
    case HandOffResult::kFilesKept:
    case HandOffResult::kFilesRemoved:
    case HandOffResult::kRemovalGaveUp:
      break;
  }
  // Tested before setupTried: an unpack-only run that started nothing would otherwise end with
  // 1619 instead of 0.
  if (job.extractOnly) return kExitExtracted;
  if (!job.setupTried) return kExitSetupNotStarted;
  if (job.setupStartError == ERROR_FILENAME_EXCED_RANGE) return kExitCommandLineTooLong;
  // Past this test the setup program did start, so even a nonzero code of its own is passed on
  // unchanged.
  if (job.setupStartError != ERROR_SUCCESS) return kExitSetupNotStarted;
  return job.setupExitCode;
}

void LogHandOff(const StubState& state, HandOffResult result, const HandOffJob& job) {
  const StubLog& log = state.log;
  if (!log.IsOpen()) return;
  switch (result) {
    case HandOffResult::kCancelled:
      log.Line(L"extraction: cancelled, unpacked files removed");
      return;
    case HandOffResult::kExtractionFailed:
      log.Line(L"extraction: failed, nothing started, unpacked files removed");
      return;
    default:
      log.Line(L"extraction: every file written");
      break;
  }
  if (job.extractOnly) {
    log.Line(L"setup program: not started (/X), files kept");
    return;
  }
  // A start that was never tried takes the else branch too, and logs setupStartError as it stands.
  if (job.setupTried && job.setupStartError == ERROR_SUCCESS)
    log.Line(L"setup program: ended with exit code " + DecimalText(job.setupExitCode));
  else
    log.Line(L"setup program: not started, system error " + DecimalText(job.setupStartError));
  if (result == HandOffResult::kFilesRemoved)
    log.Line(L"clean-up: unpacked files removed");
  else if (result == HandOffResult::kRemovalGaveUp)
    log.Line(L"clean-up: unpacked files still in use, left to the next log-on");
  else
    log.Line(L"clean-up: files kept");
}

}  // namespace sfx
