#include "engine/extraction_output.h"

#include "common/file_layer.h"
#include "common/folder_chain.h"

namespace sfx {

namespace {

class DiskFile : public OutputFile {
 public:
  explicit DiskFile(File file) : file_(std::move(file)) {}
  bool Write(const void* data, size_t size) override { return file_.Write(data, size); }

 private:
  File file_;
};

class Disk : public ExtractionOutput {
 public:
  std::unique_ptr<OutputFile> NewFile(const std::wstring& path) override {
    // The file first: its folder is usually there already (made for an
    // earlier entry), and looking for it before every file costs several
    // system calls each. Only when the creation fails are the missing
    // folders made and the file tried once more.
    File file = File::Create(path);
    if (!file.IsOpen()) {
      size_t cut = LastSeparator(path);
      if (cut == std::wstring::npos || !CreateFolderChain(path.substr(0, cut))) return nullptr;
      file = File::Create(path);
    }
    if (!file.IsOpen()) return nullptr;
    return std::make_unique<DiskFile>(std::move(file));
  }
  void RemoveFile(const std::wstring& path) override { DeleteFilePath(path); }
};

// Stateless and constant-initialised: no first-use guard is needed.
Disk g_disk;

}  // namespace

ExtractionOutput& DiskOutput() { return g_disk; }

}  // namespace sfx
