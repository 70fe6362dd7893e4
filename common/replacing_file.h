// A file that takes the place of another only once it is complete: written
// under a temporary name beside its target and moved over the target in one
// step, so a build that fails or is stopped leaves whatever stood at the
// target before, and no half-written file in its place.
#pragma once
#include <string>

#include "common/file_layer.h"

namespace sfx {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { Abandon(); }

  // Creates a new, empty temporary file in the folder of `target`, noted
  // for removal on an interrupt (interrupt_cleanup.h). False when it cannot
  // be made; Reason() then says why.
  bool Begin(const std::wstring& target);
  File& file() { return file_; }
  // Closes the file and moves it over the target. False, with the
  // temporary file removed and the target as it was, when that fails.
  bool Commit();
  // Closes and removes the temporary file; the target stays as it was.
  void Abandon();

  const std::wstring& TemporaryPath() const { return temporaryPath_; }
  // The system's words for the step that failed last.
  const std::wstring& Reason() const { return reason_; }

 private:
  std::wstring target_;
  std::wstring temporaryPath_;  // empty when there is none (any more)
  std::wstring reason_;
  File file_;
};

}  // namespace sfx
