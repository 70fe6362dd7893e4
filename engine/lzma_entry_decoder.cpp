#include "engine/lzma_entry_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <memory>

#include "engine/lzma_window.h"
#include "engine/filtered_output.h"

extern "C" {
#include "LzmaDec.h"
}

namespace sfx {

EntryProblem DecodeLzmaEntry(format::EntryMethod method, ByteSource& source, const PackageEntry& entry,
                             OutputFile& output, DecodeBuffers& buffers,
                             const std::atomic<bool>& cancelled, DecodeProgress* progress) {
  const struct {
    int64_t offset, compressedSize, unpackedSize;
  } span{entry.dataOffset, entry.compressedSize, entry.unpackedSize};
  // A negative declared size (the table's int32) can take no byte at all.
  if (span.unpackedSize < 0) return EntryProblem::kLongerThanDeclared;
  const int headerSize = format::LzmaHeaderSize(method);
  if (span.compressedSize < headerSize + format::kLzmaCheckSize) return EntryProblem::kDamagedStream;
  unsigned char header[format::kLzmaFilterSize + format::kLzmaPropertiesSize];
  unsigned char check[format::kLzmaCheckSize];
  if (!source.ReadAt(span.offset, header, static_cast<size_t>(headerSize)) ||
      !source.ReadAt(span.offset + span.compressedSize - format::kLzmaCheckSize, check, sizeof check))
    return EntryProblem::kReadFailed;
  const unsigned char filter = method == format::EntryMethod::kLzma ? header[0] : format::kLzmaNoFilter;
  if (filter != format::kLzmaNoFilter && filter != format::kLzmaX86Filter)
    return EntryProblem::kDamagedStream;
  const unsigned char* properties = header + headerSize - format::kLzmaPropertiesSize;
  const uint32_t dictionary = format::GetUint32(properties + 1);
  if (dictionary > format::kMaxLzmaDictionary) return EntryProblem::kDamagedStream;
  // No match reaches further back than the entry's own start, so a window of
  // the unpacked size serves any larger dictionary (and never wraps then).
  // Never below the decoder's smallest dictionary, 4 KiB: the decoder writes
  // a symbol at its position before it compares it with its limit.
  constexpr int64_t kSmallestWindow = 4096;
  const size_t windowBytes = static_cast<size_t>(std::max<int64_t>(
      kSmallestWindow, std::min<int64_t>(dictionary, span.unpackedSize)));
  LzmaWindowDecoder decoder;
  // Bad properties, or no memory for the window.
  if (!decoder.Start(properties, windowBytes)) return EntryProblem::kDamagedStream;
  CLzmaDec& state = decoder.state();
  FilteredOutput sink(&output, buffers.unpacked, filter == format::kLzmaX86Filter);

  const int64_t streamSize = span.compressedSize - headerSize - format::kLzmaCheckSize;
  int64_t readAt = span.offset + headerSize;
  int64_t unread = streamSize;
  size_t inPos = 0, inSize = 0;
  int64_t written = 0;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  for (;;) {
    if (cancelled.load(std::memory_order_relaxed)) return EntryProblem::kNone;  // the caller sees the flag
    if (inPos == inSize && unread > 0) {
      inSize = static_cast<size_t>(std::min<int64_t>(unread, buffers.packed.size()));
      if (!source.ReadAt(readAt, buffers.packed.data(), inSize)) return EntryProblem::kReadFailed;
      readAt += static_cast<int64_t>(inSize);
      unread -= static_cast<int64_t>(inSize);
      inPos = 0;
    }
    const size_t start = state.dicPos;
    const int64_t left = span.unpackedSize - written;
    const size_t limit = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(state.dicBufSize), static_cast<int64_t>(start) + left));
    // Always LZMA_FINISH_ANY: with LZMA_FINISH_END this version of the
    // decoder goes on past its output limit, out of its window, when damaged
    // data continues after the declared size. Where the stream ends is
    // checked below instead: the range coder's code is zero, all input read.
    SizeT inLength = inSize - inPos;
    if (LzmaDec_DecodeToDic(&state, limit, buffers.packed.data() + inPos, &inLength, LZMA_FINISH_ANY,
                            &status) != SZ_OK)
      return EntryProblem::kDamagedStream;
    inPos += inLength;
    if (state.dicPos > limit) return EntryProblem::kLongerThanDeclared;
    const size_t produced = state.dicPos - start;
    if (produced > 0) {
      if (!sink.Write(state.dic + start, produced)) return EntryProblem::kWriteFailed;
      written += static_cast<int64_t>(produced);
    }
    if (state.dicPos == state.dicBufSize) state.dicPos = 0;
    if (progress)
      progress->OnConsumed(headerSize + streamSize - unread - static_cast<int64_t>(inSize - inPos));
    if (written == span.unpackedSize) break;
    // A step that moves nothing, or an end marker before the declared size:
    // the stream ends short.
    if ((produced == 0 && inLength == 0 && (inPos < inSize || unread == 0)) ||
        status == LZMA_STATUS_FINISHED_WITH_MARK)
      return EntryProblem::kShorterThanDeclared;
  }
  // Exactly the declared bytes, the stream ends where its bytes end, and the
  // bytes are the ones that were packed.
  const bool ended = status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK;
  if (!ended || inPos != inSize || unread != 0) return EntryProblem::kDamagedStream;
  if (!sink.Finish()) return EntryProblem::kWriteFailed;
  if (sink.crc() != format::GetUint32(check)) return EntryProblem::kDamagedStream;
  if (progress) progress->OnConsumed(span.compressedSize);
  return EntryProblem::kNone;
}

}  // namespace sfx
