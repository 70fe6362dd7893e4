#include "engine/lzma_entry_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>
#include <memory>

#include "engine/x86_filter.h"

extern "C" {
#include "LzmaDec.h"
}

namespace sfx {

namespace {

// The decoder's ISzAlloc over DecoderMemory.
struct SdkAllocator {
  explicit SdkAllocator(DecoderMemory& memory) : memory(&memory) {}
  ISzAlloc base{[](void* self, size_t size) { return static_cast<SdkAllocator*>(self)->memory->Allocate(size); },
                [](void* self, void* block) { static_cast<SdkAllocator*>(self)->memory->Release(block); }};
  DecoderMemory* memory;
};
static_assert(offsetof(SdkAllocator, base) == 0, "the SDK passes the ISzAlloc back as its first argument");

// Owns the decoder's probability tables and the window it decodes into.
class Decoder {
 public:
  explicit Decoder(DecoderMemory& memory) : allocator_(memory) { LzmaDec_Construct(&state_); }
  ~Decoder() {
    LzmaDec_FreeProbs(&state_, &allocator_.base);
    allocator_.memory->Release(window_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // kDamagedStream for properties the decoder does not take, kNoMemory.
  EntryProblem Start(const unsigned char* properties, size_t windowBytes) {
    const SRes probs = LzmaDec_AllocateProbs(&state_, properties, format::kLzmaPropertiesSize, &allocator_.base);
    if (probs == SZ_ERROR_MEM) return EntryProblem::kNoMemory;
    if (probs != SZ_OK) return EntryProblem::kDamagedStream;
    window_ = static_cast<Byte*>(allocator_.memory->Allocate(windowBytes));
    if (!window_) return EntryProblem::kNoMemory;
    state_.dic = window_;
    state_.dicBufSize = windowBytes;
    LzmaDec_Init(&state_);
    return EntryProblem::kNone;
  }
  CLzmaDec& state() { return state_; }

 private:
  SdkAllocator allocator_;
  CLzmaDec state_;
  Byte* window_ = nullptr;
};

// What an entry's header says: its filter and properties, and the window
// and tables they take.
struct Header {
  int size = 0;  // bytes before the stream
  unsigned char bytes[format::kLzmaFilterSize + format::kLzmaPropertiesSize] = {};
  unsigned char filter = format::kLzmaNoFilter;
  const unsigned char* properties() const { return bytes + size - format::kLzmaPropertiesSize; }
  size_t windowBytes = 0;
  uint64_t tableBytes = 0;
};

// Reads and checks the header of `entry`; kNone, kReadFailed or kDamagedStream.
EntryProblem ReadHeader(format::EntryMethod method, ByteSource& source, const PackageEntry& entry,
                        Header* header) {
  header->size = format::LzmaHeaderSize(method);
  if (static_cast<int64_t>(entry.compressedSize) < header->size + format::kLzmaCheckSize)
    return EntryProblem::kDamagedStream;
  if (!source.ReadAt(entry.dataOffset, header->bytes, static_cast<size_t>(header->size)))
    return EntryProblem::kReadFailed;
  header->filter = method == format::EntryMethod::kLzma ? header->bytes[0] : format::kLzmaNoFilter;
  if (header->filter != format::kLzmaNoFilter && header->filter != format::kLzmaX86Filter)
    return EntryProblem::kDamagedStream;
  const unsigned char* properties = header->properties();
  const uint32_t dictionary = format::GetUint32(properties + 1);
  if (dictionary > format::kMaxLzmaDictionary || properties[0] >= 9 * 5 * 5) return EntryProblem::kDamagedStream;
  // No match reaches further back than the entry's own start, so a window of
  // the unpacked size serves any larger dictionary (and never wraps then).
  // Never below the decoder's smallest dictionary, 4 KiB: the decoder writes
  // a symbol at its position before it compares it with its limit.
  constexpr int64_t kSmallestWindow = 4096;
  header->windowBytes = static_cast<size_t>(std::max<int64_t>(
      kSmallestWindow, std::min<int64_t>(dictionary, entry.unpackedSize)));
  // The probability tables: a fixed part and the literal coder's, which
  // grows with the properties' lc + lp.
  const int lc = properties[0] % 9;
  const int lp = properties[0] / 9 % 5;
  header->tableBytes = (uint64_t{1846} + (uint64_t{768} << (lc + lp))) * sizeof(CLzmaProb);
  return EntryProblem::kNone;
}

// Writes decoded bytes, undoing the x86 filter on a copy where the entry
// is filtered (the window itself must stay as decoded: later matches copy
// from it), and keeps the CRC-32 of what was written.
class FilteredOutput {
 public:
  FilteredOutput(OutputFile& output, std::vector<unsigned char>& staging, bool filtered)
      : output_(output), staging_(staging), filtered_(filtered) {}

  bool Write(const unsigned char* data, size_t size) {
    if (!filtered_) return Emit(data, size);
    while (size > 0) {
      const size_t take = std::min(size, staging_.size() - held_);
      std::memcpy(staging_.data() + held_, data, take);
      data += take;
      size -= take;
      const size_t filled = held_ + take;
      const size_t done = filter_.Convert(staging_.data(), filled);
      if (!Emit(staging_.data(), done)) return false;
      held_ = filled - done;
      std::memmove(staging_.data(), staging_.data() + done, held_);
    }
    return true;
  }
  // The stream's last bytes, too short for an instruction, go out as they are.
  bool Finish() { return Emit(staging_.data(), held_); }
  uint32_t crc() const { return crc_; }

 private:
  bool Emit(const unsigned char* data, size_t size) {
    if (size == 0) return true;
    if (!output_.Write(data, size)) return false;
    crc_ = static_cast<uint32_t>(crc32(crc_, data, static_cast<uInt>(size)));
    return true;
  }

  OutputFile& output_;
  std::vector<unsigned char>& staging_;
  const bool filtered_;
  X86Filter filter_{X86Filter::kDecode};
  size_t held_ = 0;
  uint32_t crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
};

}  // namespace

uint64_t LzmaDecoderBytes(format::EntryMethod method, ByteSource& source, const PackageEntry& entry) {
  Header header;
  if (entry.unpackedSize < 0 || ReadHeader(method, source, entry, &header) != EntryProblem::kNone) return 0;
  return header.windowBytes + header.tableBytes;
}

EntryProblem DecodeLzmaEntry(format::EntryMethod method, ByteSource& source, const PackageEntry& entry,
                             OutputFile& output, DecodeBuffers& buffers,
                             const std::atomic<bool>& cancelled, DecodeProgress* progress) {
  const struct {
    int64_t offset, compressedSize, unpackedSize;
  } span{entry.dataOffset, entry.compressedSize, entry.unpackedSize};
  // A negative declared size (the table's int32) can take no byte at all.
  if (span.unpackedSize < 0) return EntryProblem::kLongerThanDeclared;
  Header header;
  const EntryProblem headerProblem = ReadHeader(method, source, entry, &header);
  if (headerProblem != EntryProblem::kNone) return headerProblem;
  const int headerSize = header.size;
  const unsigned char filter = header.filter;
  unsigned char check[format::kLzmaCheckSize];
  if (!source.ReadAt(span.offset + span.compressedSize - format::kLzmaCheckSize, check, sizeof check))
    return EntryProblem::kReadFailed;
  Decoder decoder(*buffers.memory);
  const EntryProblem started = decoder.Start(header.properties(), header.windowBytes);
  if (started != EntryProblem::kNone) return started;
  CLzmaDec& state = decoder.state();
  FilteredOutput sink(output, buffers.unpacked, filter == format::kLzmaX86Filter);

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
