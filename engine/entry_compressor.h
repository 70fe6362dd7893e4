// Compresses one entry: a source file into the entry data of the package's
// method, handed to a sink as it comes. The writer on one thread and the
// compression queue's workers both go through CompressEntry, so they give
// the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/file_layer.h"
#include "engine/package_format.h"

namespace sfx {

// Where an entry's bytes go, and when its compression stops early.
class EntrySink {
 public:
  virtual ~EntrySink() = default;
  // Takes the next compressed bytes; false when they cannot be kept.
  virtual bool Write(const unsigned char* data, size_t size) = 0;
  // After each compression step: source bytes read so far.
  virtual void Progress(int64_t consumed) = 0;
  // Asked before each step; true ends the entry unfinished.
  virtual bool Stopping() = 0;
};

struct EntryCompression {
  enum Outcome {
    kDone,         // the entry data is complete
    kStopped,      // Stopping() said so; the data is incomplete
    kReadFailed,   // the source could not be read, or grew past what the format holds
    kWriteFailed,  // the sink refused bytes
    kFailed,       // the compressor failed (memory, for instance)
  };
  Outcome outcome = kFailed;
  int64_t consumed = 0;  // source bytes packed
  int64_t produced = 0;  // bytes given to the sink
};

// Scratch space for the zlib method; its sizes set how often the sink hears
// of progress, not the bytes produced.
struct EntryBuffers {
  unsigned char* in;
  size_t inSize;
  unsigned char* out;
  size_t outSize;
};

// Reads `source` from its current position to its end. `sourceLength` is the
// length measured when it was opened (LZMA sizes its window by it; the data
// does not depend on it otherwise).
EntryCompression CompressEntry(format::EntryMethod method, File& source, int64_t sourceLength,
                               EntrySink& sink, const EntryBuffers& buffers);

}  // namespace sfx
