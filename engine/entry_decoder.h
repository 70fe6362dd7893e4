// Decodes one entry's data into its output file, for either method. Input
// stops at the entry's compressed size and output at its unpacked size: data
// that gives more or fewer bytes, does not end exactly at its compressed
// size, or fails its check, is a failed entry.
#pragma once
#include <cstdint>
#include <vector>

#include "common/byte_source.h"
#include "engine/extraction_output.h"
#include "engine/package_format.h"

namespace sfx {

// Where an entry's data lies and what it must decode to, as the table says.
struct EntrySpan {
  int64_t offset = 0;
  int64_t compressedSize = 0;
  int64_t unpackedSize = 0;
};

// Asked by the decoder between steps.
class DecodeObserver {
 public:
  virtual ~DecodeObserver() = default;
  virtual bool Cancelled() = 0;
  // Entry bytes read so far, after each step (also after the last).
  virtual void Progress(int64_t packedConsumed) = 0;
};

// Blocks for reading the package and writing the file, allocated at the
// first use and kept for the next entry. One per decoding thread.
struct DecodeBuffers {
  static constexpr size_t kBlockBytes = size_t{256} << 10;
  std::vector<unsigned char> packed;
  std::vector<unsigned char> unpacked;
  void Allocate() {
    if (packed.empty()) {
      packed.resize(kBlockBytes);
      unpacked.resize(kBlockBytes);
    }
  }
};

enum class DecodeOutcome {
  kComplete,   // exactly the declared bytes, checked
  kCancelled,  // the observer cancelled part-way
  kFailed,     // damaged data, a read or a write error
};

DecodeOutcome DecodeEntry(format::EntryMethod method, ByteSource& source, const EntrySpan& span,
                          OutputFile& output, DecodeBuffers& buffers, DecodeObserver& observer);

}  // namespace sfx
