#include "engine/entry_decoder.h"

#include <zlib.h>

#include <algorithm>

#include "engine/lzma_entry_decoder.h"

namespace sfx {

namespace {

// Ends the inflate stream on every way out.
class InflateStream {
 public:
  explicit InflateStream(DecoderMemory& memory) {
    stream_.zalloc = [](voidpf opaque, uInt items, uInt size) -> voidpf {
      return static_cast<DecoderMemory*>(opaque)->Allocate(size_t{items} * size);
    };
    stream_.zfree = [](voidpf opaque, voidpf block) { static_cast<DecoderMemory*>(opaque)->Release(block); };
    stream_.opaque = &memory;
    ready_ = inflateInit(&stream_) == Z_OK;
  }
  ~InflateStream() {
    if (ready_) inflateEnd(&stream_);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  bool ready() const { return ready_; }
  z_stream* get() { return &stream_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

EntryProblem DecodeZlibEntry(ByteSource& source, const PackageEntry& entry, OutputFile& output,
                         DecodeBuffers& buffers, const std::atomic<bool>& cancelled,
                         DecodeProgress* progress) {
  InflateStream inflater(*buffers.memory);
  if (!inflater.ready()) return EntryProblem::kNoMemory;
  z_stream& stream = *inflater.get();
  stream.next_out = buffers.unpacked.data();
  stream.avail_out = static_cast<uInt>(buffers.unpacked.size());

  const int64_t declared = entry.unpackedSize;
  int64_t readAt = entry.dataOffset;
  int64_t unread = entry.compressedSize;
  int64_t written = 0;
  int status = Z_OK;
  while (!cancelled.load(std::memory_order_relaxed)) {
    if (stream.avail_in == 0 && unread > 0) {
      size_t want = static_cast<size_t>(std::min<int64_t>(unread, buffers.packed.size()));
      if (!source.ReadAt(readAt, buffers.packed.data(), want)) return EntryProblem::kReadFailed;
      readAt += static_cast<int64_t>(want);
      unread -= static_cast<int64_t>(want);
      stream.next_in = buffers.packed.data();
      stream.avail_in = static_cast<uInt>(want);
    }
    // With no input left, inflate still gives out what it holds, then
    // reports that it cannot go on (Z_BUF_ERROR).
    status = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = buffers.unpacked.size() - stream.avail_out;
    if (static_cast<int64_t>(produced) > declared - written) return EntryProblem::kLongerThanDeclared;
    if (produced > 0 && !output.Write(buffers.unpacked.data(), produced))
      return EntryProblem::kWriteFailed;
    written += static_cast<int64_t>(produced);
    stream.next_out = buffers.unpacked.data();
    stream.avail_out = static_cast<uInt>(buffers.unpacked.size());
    if (status != Z_OK && status != Z_STREAM_END) break;
    // Also at the stream's end: an entry that fits one block is one step.
    if (progress) progress->OnConsumed(static_cast<int64_t>(stream.total_in));
    if (status == Z_STREAM_END) break;
  }
  // inflate takes its window at the first output.
  if (status == Z_MEM_ERROR) return EntryProblem::kNoMemory;
  if (status != Z_OK && status != Z_STREAM_END) return EntryProblem::kDamagedStream;
  if (status != Z_STREAM_END) return EntryProblem::kNone;  // cancelled part-way
  // The stream must end exactly where its compressed bytes end, having given
  // exactly the declared size.
  if (unread != 0 || stream.avail_in != 0) return EntryProblem::kDamagedStream;
  if (written != declared) return EntryProblem::kShorterThanDeclared;
  return EntryProblem::kNone;
}

// inflate's state (about 7 KiB) and its 32 KiB window, with room to spare.
constexpr uint64_t kInflateBytes = uint64_t{64} << 10;

}  // namespace

uint64_t DecoderBytes(format::EntryMethod method, ByteSource& source, const PackageEntry& entry) {
  if (method != format::EntryMethod::kZlib) return LzmaDecoderBytes(method, source, entry);
  return kInflateBytes;
}

EntryProblem DecodeEntry(format::EntryMethod method, ByteSource& source, const PackageEntry& entry,
                         OutputFile& output, DecodeBuffers& buffers, const std::atomic<bool>& cancelled,
                         DecodeProgress* progress) {
  buffers.Allocate(entry);
  if (method != format::EntryMethod::kZlib)
    return DecodeLzmaEntry(method, source, entry, output, buffers, cancelled, progress);
  return DecodeZlibEntry(source, entry, output, buffers, cancelled, progress);
}

}  // namespace sfx
