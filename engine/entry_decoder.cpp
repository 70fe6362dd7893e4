#include "engine/entry_decoder.h"

#include <zlib.h>

#include <algorithm>

#include "engine/lzma_entry_decoder.h"

namespace sfx {

namespace {

DecodeOutcome DecodeZlibEntry(ByteSource& source, const EntrySpan& span, OutputFile& output,
                              DecodeBuffers& buffers, DecodeObserver& observer) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return DecodeOutcome::kFailed;
  stream.next_out = buffers.unpacked.data();
  stream.avail_out = static_cast<uInt>(buffers.unpacked.size());

  int64_t readAt = span.offset;
  int64_t unread = span.compressedSize;
  int64_t written = 0;
  bool failed = false;
  int status = Z_OK;
  while (!observer.Cancelled()) {
    if (stream.avail_in == 0 && unread > 0) {
      size_t want = static_cast<size_t>(std::min<int64_t>(unread, buffers.packed.size()));
      if (!source.ReadAt(readAt, buffers.packed.data(), want)) {
        failed = true;
        break;
      }
      readAt += static_cast<int64_t>(want);
      unread -= static_cast<int64_t>(want);
      stream.next_in = buffers.packed.data();
      stream.avail_in = static_cast<uInt>(want);
    }
    // With no input left, inflate still gives out what it holds, then
    // reports that it cannot go on (Z_BUF_ERROR).
    status = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = buffers.unpacked.size() - stream.avail_out;
    if (static_cast<int64_t>(produced) > span.unpackedSize - written ||
        (produced > 0 && !output.Write(buffers.unpacked.data(), produced))) {
      failed = true;  // more than the table declares, or a write error
      break;
    }
    written += static_cast<int64_t>(produced);
    stream.next_out = buffers.unpacked.data();
    stream.avail_out = static_cast<uInt>(buffers.unpacked.size());
    if (status != Z_OK && status != Z_STREAM_END) break;
    // Also at the stream's end: an entry that fits one block is one step.
    observer.Progress(static_cast<int64_t>(stream.total_in));
    if (status == Z_STREAM_END) break;
  }
  // The stream must end exactly where its compressed bytes end, having given
  // exactly the declared size.
  const bool complete = !failed && status == Z_STREAM_END && unread == 0 &&
                        stream.avail_in == 0 && written == span.unpackedSize;
  inflateEnd(&stream);
  if (complete) return DecodeOutcome::kComplete;
  return !failed && observer.Cancelled() ? DecodeOutcome::kCancelled : DecodeOutcome::kFailed;
}

}  // namespace

DecodeOutcome DecodeEntry(format::EntryMethod method, ByteSource& source, const EntrySpan& span,
                          OutputFile& output, DecodeBuffers& buffers, DecodeObserver& observer) {
  buffers.Allocate();
  if (method == format::EntryMethod::kLzma)
    return DecodeLzmaEntry(source, span, output, buffers, observer);
  return DecodeZlibEntry(source, span, output, buffers, observer);
}

}  // namespace sfx
