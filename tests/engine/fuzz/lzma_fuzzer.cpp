// libFuzzer target for the LZMA entry decoder with the x86 filter: the first
// 5 bytes of an input are the entry's declared unpacked size (4 bytes, kept
// within 64 KiB, the largest window SmallDecoderMemory gives) and its layout
// (1 byte: "1.21" with the filter byte when even, "1.20" without); the rest
// is the entry's data as a package holds it (filter byte, properties,
// stream, check). Any input must give an answer, never a crash, an
// out-of-bounds access or more bytes than declared.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <memory>

#include "common/byte_source.h"
#include "engine/entry_decoder.h"
#include "tests/engine/fuzz/small_decoder_memory.h"

namespace {

constexpr size_t kPrefix = 5;

class CountedOutput : public sfx::OutputFile {
 public:
  explicit CountedOutput(int64_t declared) : declared_(declared) {}
  bool Write(const void*, size_t size) override {
    written_ += static_cast<int64_t>(size);
    if (written_ > declared_) abort();  // more than declared
    return true;
  }
  int64_t written() const { return written_; }

 private:
  int64_t declared_;
  int64_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kPrefix) return 0;
  const uint32_t declared = (data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24) % (1u << 16);
  const sfx::format::EntryMethod method =
      data[4] % 2 == 0 ? sfx::format::EntryMethod::kLzma : sfx::format::EntryMethod::kLzmaWithoutFilter;
  sfx::MemorySource source(data + kPrefix, size - kPrefix);
  sfx::PackageEntry entry;
  entry.name = L"entry";
  entry.unpackedSize = static_cast<int32_t>(declared);
  entry.compressedSize = static_cast<int32_t>(size - kPrefix);
  entry.dataOffset = 0;
  CountedOutput output(declared);
  sfx::DecodeBuffers buffers;
  fuzz::SmallDecoderMemory memory;
  buffers.memory = &memory;
  const std::atomic<bool> cancelled{false};
  const sfx::EntryProblem problem = sfx::DecodeEntry(method, source, entry, output, buffers, cancelled, nullptr);
  if (problem == sfx::EntryProblem::kNone && output.written() != declared) abort();  // success means every byte
  return 0;
}
