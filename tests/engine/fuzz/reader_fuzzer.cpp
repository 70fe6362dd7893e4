// libFuzzer target for the package reader: any bytes as a package must give
// a result code, never a crash, an out-of-bounds access, a write outside the
// destination folder or more bytes for an entry than its table declares.
// The package is read from memory and the output is counted in memory, so
// that nothing touches the disk; extraction runs on the calling thread with
// small decoder windows (the threads have their own tests), so that each
// input takes microseconds.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>

#include "common/byte_source.h"
#include "engine/package_archive.h"
#include "tests/engine/fuzz/small_decoder_memory.h"

namespace {

const std::wstring kDestination = L"dest\\";

// Counts what extraction writes to each file and stops the run when it
// passes the declared size of the entry. The sizes are looked up by path
// (the largest of entries that share one), in a map filled before
// extraction and only read during it.
class CheckedOutput : public sfx::ExtractionOutput {
 public:
  std::map<std::wstring, int64_t> declared;

  void Declare(const sfx::PackageArchive& archive) {
    declared.clear();
    for (int k = 0; k < archive.GetEntryCount(); ++k) {
      const sfx::PackageEntry& entry = archive.Entry(k);
      int64_t& size = declared.emplace(kDestination + entry.name, -1).first->second;
      if (entry.unpackedSize > size) size = entry.unpackedSize;
    }
  }

  std::unique_ptr<sfx::OutputFile> NewFile(const std::wstring& path) override {
    if (path.compare(0, kDestination.size(), kDestination) != 0 || path.find(L':') != std::wstring::npos)
      abort();  // outside the destination
    auto size = declared.find(path);
    if (size == declared.end()) abort();  // a path no entry names
    return std::make_unique<Counted>(size->second);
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

// Progress is taken and dropped, so that its paths run too.
int OnProgress(int, const void*, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sfx::PackageArchive archive(std::make_unique<sfx::MemorySource>(data, size));
  CheckedOutput output;
  archive.SetOutput(output);
  archive.SetExtractJobs(1);
  fuzz::SmallDecoderMemory memory;
  archive.SetDecoderMemory(memory);
  int verified = archive.LoadTable(true);
  int plain = archive.LoadTable(false);
  if (verified == sfx::kResultSuccess && plain != sfx::kResultSuccess) abort();
  archive.GetAppName();
  archive.GetPackedSize();
  archive.GetUnpackedSize();
  if (plain == sfx::kResultSuccess) {
    output.Declare(archive);
    archive.ExtractAll(kDestination, &OnProgress, nullptr);
    // The read-me path: one entry whatever its name, reported to the stored callback.
    archive.ExtractEntry(0, kDestination);
  }
  return 0;
}
