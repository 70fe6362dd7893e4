/*
 * Compresses a source file into a sink, with zlib here or through CompressLzmaEntry for the other
 * methods. The zlib path feeds deflate from the caller's input buffer, hands each output to the
 * sink before reporting progress, and drains the stream once the source ends. After a successful
 * init, every exit goes through one helper that fills the result and frees the stream.
 */
#include "engine/entry_compressor.h"

#include <zlib.h>

#include "engine/lzma_entry_encoder.h"

namespace sfx {

namespace {

// A zlib stream at level 6 with the default window, memory level and
// strategy: the entry data of "1.10" packages. deflate's output does not
// depend on how its input and output are cut into buffers.
EntryCompression CompressZlibEntry(File& source, EntrySink& sink, const EntryBuffers& buffers) {
  EntryCompression result;
  z_stream stream{};
  if (deflateInit(&stream, 6) != Z_OK) return result;  // kFailed

  // Gives the sink what the last deflate call produced.
  auto flush = [&]() {
    const size_t produced = buffers.outSize - stream.avail_out;
    result.produced += static_cast<int64_t>(produced);
    return produced == 0 || sink.Write(buffers.out, produced);
  };
  auto end = [&](EntryCompression::Outcome outcome) {
    result.outcome = outcome;
    result.consumed = static_cast<int64_t>(stream.total_in);
    deflateEnd(&stream);
    return result;
  };

  for (;;) {
    if (sink.Stopping()) return end(EntryCompression::kStopped);
    // deflate may leave input behind when the output buffer fills, so the next read waits until it
    // is used up.
    if (stream.avail_in == 0) {
      size_t got = 0;
      // Counts the new bytes before deflate sees them, so input past the limit is never
      // compressed.
      if (!source.Read(buffers.in, buffers.inSize, &got) ||
          static_cast<int64_t>(stream.total_in) + static_cast<int64_t>(got) > format::kMaxOffset)
        return end(EntryCompression::kReadFailed);
      if (got == 0) break;
      stream.next_in = buffers.in;
      stream.avail_in = static_cast<uInt>(got);
    }
    stream.next_out = buffers.out;
    stream.avail_out = static_cast<uInt>(buffers.outSize);
    const int status = deflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK) return end(EntryCompression::kFailed);
    if (!flush()) return end(EntryCompression::kWriteFailed);
    sink.Progress(static_cast<int64_t>(stream.total_in));
  }
  // Z_OK here means output is still pending: 300 bytes through a 128-byte buffer leave as 128, 128
  // and 44. An empty source comes straight here and still gets a complete stream.
  for (;;) {
    if (sink.Stopping()) return end(EntryCompression::kStopped);
    stream.next_out = buffers.out;
    stream.avail_out = static_cast<uInt>(buffers.outSize);
    const int status = deflate(&stream, Z_FINISH);
    if (status != Z_OK && status != Z_STREAM_END) return end(EntryCompression::kFailed);
    if (!flush()) return end(EntryCompression::kWriteFailed);
    if (status == Z_STREAM_END) return end(EntryCompression::kDone);
  }
}

}  // namespace

EntryCompression CompressEntry(format::EntryMethod method, File& source, int64_t sourceLength,
                               EntrySink& sink, const EntryBuffers& buffers) {
  if (method != format::EntryMethod::kZlib)
    return CompressLzmaEntry(source, sourceLength, sink, method == format::EntryMethod::kLzma);
  return CompressZlibEntry(source, sink, buffers);
}

}  // namespace sfx
