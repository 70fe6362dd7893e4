// Decoding one entry's stream into its output file. The stream is read from
// the package at the entry's data offset; input stops at its compressed size
// and output at its unpacked size, whatever the stream says. Several threads
// may decode different entries at once, each with its own buffers.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/byte_source.h"
#include "engine/decoder_memory.h"
#include "engine/extraction_output.h"
#include "engine/package_archive.h"
#include "engine/package_format.h"

namespace sfx {

// Blocks of the package read and of output written at a time. Under Wine
// each positioned read is a round trip to the server and each write a
// system call, so the blocks are large; but no larger than the entries
// decoded so far need, so that a package of small entries does not make
// every thread clear half a megabyte. Kept for the thread's entries.
struct DecodeBuffers {
  static constexpr size_t kBlockBytes = size_t{256} << 10;
  static constexpr size_t kSmallestBlock = size_t{4} << 10;
  std::vector<unsigned char> packed;
  std::vector<unsigned char> unpacked;
  // Where the decoder's state and window come from (not owned).
  DecoderMemory* memory = &HeapDecoderMemory();
  // Grows the blocks to what `entry` can use, within kSmallestBlock and
  // kBlockBytes.
  void Allocate(const PackageEntry& entry) {
    packed.resize(std::max(packed.size(), BlockFor(entry.compressedSize)));
    unpacked.resize(std::max(unpacked.size(), BlockFor(entry.unpackedSize)));
  }
  static size_t BlockFor(int64_t bytes) {
    return static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(bytes, kSmallestBlock), kBlockBytes));
  }
};

// Told how many compressed bytes of the entry have been consumed, after
// each step that gave output (also the last one).
class DecodeProgress {
 public:
  virtual void OnConsumed(int64_t packedBytes) = 0;

 protected:
  ~DecodeProgress() = default;
};

// A DecodeProgress that calls `report(packedBytes)`.
template <typename Report>
class DecodeProgressFn final : public DecodeProgress {
 public:
  explicit DecodeProgressFn(Report report) : report_(report) {}
  void OnConsumed(int64_t packedBytes) override { report_(packedBytes); }

 private:
  Report report_;
};

// The most memory one thread takes to decode `entry` besides its
// DecodeBuffers: the decoder's state and window, as its header asks (0 when
// the header cannot be read: the entry then fails before taking any).
uint64_t DecoderBytes(format::EntryMethod method, ByteSource& source, const PackageEntry& entry);

// Decodes `entry` from `source` into `output`. kNone when the stream gave
// exactly the declared size and ended exactly at its compressed size, or
// when `cancelled` cut it short before anything went wrong (the caller
// tells the two apart by the flag). Otherwise the reason; the caller
// removes the partial file; kNoMemory when the decoder's memory could not be
// had. `progress` may be null.
EntryProblem DecodeEntry(format::EntryMethod method, ByteSource& source, const PackageEntry& entry,
                         OutputFile& output, DecodeBuffers& buffers, const std::atomic<bool>& cancelled,
                         DecodeProgress* progress);

}  // namespace sfx
