// libFuzzer target for the package reader: any bytes as a package must give
// a result code, never a crash, an out-of-bounds access, a write outside the
// destination folder or more bytes for an entry than its table declares.
// The package is read from memory and the output is counted in memory, so
// that nothing touches the disk.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "common/byte_source.h"
#include "engine/package_archive.h"

namespace {

const std::wstring kDestination = L"dest\\";

// Counts what extraction writes to the file of the entry in progress and
// stops the run when it passes that entry's declared size.
class CheckedOutput : public sfx::ExtractionOutput {
 public:
  int64_t declared = -1;  // of the entry in progress, from the progress callback

  std::unique_ptr<sfx::OutputFile> NewFile(const std::wstring& path) override {
    if (path.compare(0, kDestination.size(), kDestination) != 0 || path.find(L':') != std::wstring::npos)
      abort();  // outside the destination
    return std::make_unique<Counted>(declared);
  }
  void RemoveFile(const std::wstring&) override {}

 private:
  class Counted : public sfx::OutputFile {
   public:
    explicit Counted(int64_t declared) : declared_(declared) {}
    bool Write(const void*, size_t size) override {
      written_ += static_cast<int64_t>(size);
      if (written_ > declared_) abort();  // more than the table declares
      return true;
    }

   private:
    int64_t declared_;
    int64_t written_ = 0;
  };
};

int OnProgress(int code, const void* data, void* context) {
  if (code == sfx::kProgressEntryStart)
    static_cast<CheckedOutput*>(context)->declared = static_cast<const sfx::PackageEntry*>(data)->unpackedSize;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sfx::PackageArchive archive(std::make_unique<sfx::MemorySource>(data, size));
  CheckedOutput output;
  archive.SetOutput(output);
  int verified = archive.LoadTable(true);
  int plain = archive.LoadTable(false);
  if (verified == sfx::kResultSuccess && plain != sfx::kResultSuccess) abort();
  archive.GetAppName();
  archive.GetPackedSize();
  archive.GetUnpackedSize();
  if (plain == sfx::kResultSuccess) {
    archive.ExtractAll(kDestination, &OnProgress, &output);
    // The read-me path: one entry whatever its name, reported to the stored callback.
    output.declared = archive.Entry(0).unpackedSize;
    archive.ExtractEntry(0, kDestination);
  }
  return 0;
}
