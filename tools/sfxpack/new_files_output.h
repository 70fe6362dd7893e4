// Where `sfxpack extract` writes: new files only, or, when the user asked
// for it, regular files replaced in place. A link is never written through,
// and a failed entry removes only a file this object created, never one the
// folder held before.
#pragma once
#include <memory>
#include <set>
#include <string>

#include "common/worker_thread.h"
#include "engine/extraction_output.h"

namespace sfx::pack {

class NewFilesOutput : public ExtractionOutput {
 public:
  explicit NewFilesOutput(bool replaceFiles) : replaceFiles_(replaceFiles) {}
  std::unique_ptr<OutputFile> NewFile(const std::wstring& path) override;
  void RemoveFile(const std::wstring& path) override;

 private:
  const bool replaceFiles_;
  Mutex lock_;  // guards created_
  std::set<std::wstring> created_;
};

}  // namespace sfx::pack
