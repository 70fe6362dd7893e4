/*
 * Opens one output per extracted file and undoes failed ones. NewFile records each path it created
 * in a set, and RemoveFile deletes a path only if it is recorded there. A mutex guards the set,
 * not the file operations in NewFile.
 */
#include "tools/sfxpack/new_files_output.h"

#include <mutex>

#include "common/file_layer.h"
#include "common/folder_chain.h"

namespace sfx::pack {

namespace {

class WrittenFile : public OutputFile {
 public:
  explicit WrittenFile(File file) : file_(std::move(file)) {}
  bool Write(const void* data, size_t size) override { return file_.Write(data, size); }

 private:
  File file_;
};

}  // namespace

std::unique_ptr<OutputFile> NewFilesOutput::NewFile(const std::wstring& path) {
  // CreateNew fails on anything there, a link included; the folders above
  // were checked for links before extraction began.
  File file = File::CreateNew(path);
  // Only a path where nothing exists earns a second try, after its folders are made; anything
  // already there goes on to the replace choice below.
  if (!file.IsOpen() && LookUpNotFollowed(path) == PathKind::kNothing) {
    const size_t cut = LastSeparator(path);
    if (cut == std::wstring::npos || !CreateFolderChain(path.substr(0, cut))) return nullptr;
    file = File::CreateNew(path);
  }
  if (file.IsOpen()) {
    std::lock_guard<Mutex> guard(lock_);
    created_.insert(path);
  } else if (replaceFiles_) {
    // Not recorded in created_, so RemoveFile leaves a replaced file in place.
    file = File::OpenToReplace(path);
  }
  if (!file.IsOpen()) return nullptr;
  return std::make_unique<WrittenFile>(std::move(file));
}

void NewFilesOutput::RemoveFile(const std::wstring& path) {
  std::lock_guard<Mutex> guard(lock_);
  if (created_.erase(path) != 0) DeleteFilePath(path);
}

}  // namespace sfx::pack
