#include "engine/lzma_entry_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/lzma_allocator.h"
#include "engine/x86_filter.h"

extern "C" {
#include "LzmaEnc.h"
}

namespace sfx {

namespace {

constexpr size_t kStageBytes = size_t{64} << 10;

struct EncoderDeleter {
  void operator()(void* encoder) const {
    LzmaEnc_Destroy(encoder, LzmaHeapAllocator(), LzmaHeapAllocator());
  }
};
using EncoderOwner = std::unique_ptr<void, EncoderDeleter>;

// The SDK's callback tables come first, so that the SDK's pointer to them is
// a pointer to the whole object.
//
// The source is read through a staging buffer: its first block decides the
// entry's settings before the encoder starts, and machine code goes through
// the x86 filter there, which holds back the few bytes of an instruction cut
// by the block's end until the next block completes it.
struct Input {
  ISeqInStream table;
  File* source;
  std::vector<unsigned char> staged;
  X86Filter filter{X86Filter::kEncode};
  bool filterMachineCode = false;  // the layout has the filter byte
  bool classified = false;
  bool filtering = false;
  size_t served = 0;  // staged bytes handed to the encoder
  size_t ready = 0;   // staged bytes final (filtered where filtering)
  size_t filled = 0;  // staged bytes read
  bool ended = false;  // the source has no more bytes
  uint32_t crc = 0;  // of the bytes read, before filtering
  int64_t consumed = 0;
  bool failed = false;  // unreadable, or grown past what the format holds

  // Reads the next block behind what is not handed over yet; the first
  // block also decides whether the entry is filtered. False on a read error.
  bool Refill() {
    std::memmove(staged.data(), staged.data() + served, filled - served);
    filled -= served;
    served = 0;
    while (filled < staged.size()) {
      size_t got = 0;
      if (!source->Read(staged.data() + filled, staged.size() - filled, &got) ||
          consumed + static_cast<int64_t>(got) > format::kMaxOffset)
        return false;
      if (got == 0) {
        ended = true;
        break;
      }
      crc = crc32(crc, staged.data() + filled, static_cast<uInt>(got));
      consumed += static_cast<int64_t>(got);
      filled += got;
    }
    if (!classified) {
      filtering = filterMachineCode && IsX86MachineCode(staged.data(), filled);
      classified = true;
    }
    // The filter holds back at most 4 bytes; at the end they go out as they are.
    ready = filtering ? filter.Convert(staged.data(), filled) : filled;
    if (ended) ready = filled;
    return true;
  }
};

SRes ReadSource(void* p, void* buffer, size_t* size) {
  Input& in = *static_cast<Input*>(p);
  if (in.served == in.ready && !in.ended && !in.Refill()) {
    in.failed = true;
    *size = 0;
    return SZ_ERROR_READ;
  }
  const size_t count = std::min(*size, in.ready - in.served);
  std::memcpy(buffer, in.staged.data() + in.served, count);
  in.served += count;
  *size = count;
  return SZ_OK;
}

struct Output {
  ISeqOutStream table;
  EntrySink* sink;
  int64_t produced;
  bool failed;
};

struct Progress {
  ICompressProgress table;
  EntrySink* sink;
  bool stopped;
};

size_t WriteSink(void* p, const void* data, size_t size) {
  Output& out = *static_cast<Output*>(p);
  if (out.failed || !out.sink->Write(static_cast<const unsigned char*>(data), size)) {
    out.failed = true;
    return 0;
  }
  out.produced += static_cast<int64_t>(size);
  return size;
}

SRes ReportProgress(void* p, UInt64 inSize, UInt64) {
  Progress& progress = *static_cast<Progress*>(p);
  if (progress.sink->Stopping()) {
    progress.stopped = true;
    return SZ_ERROR_PROGRESS;
  }
  progress.sink->Progress(static_cast<int64_t>(inSize));
  return SZ_OK;
}

// Literal and position context bits (lp, pb) for data that is not machine
// code. Class files, archives and text do best without position context;
// memory images of 4- or 8-byte records with it. An entry of
// kTrialFromBytes or more tries each on a sample from its middle with the
// encoder's fast mode (a few hundredths of a second) and keeps the one that
// came out smallest: the same bytes in give the same choice on every system.
struct ContextBits {
  int lp, pb;
};
constexpr ContextBits kContextCandidates[] = {{0, 0}, {2, 2}, {3, 3}};
constexpr int64_t kTrialFromBytes = int64_t{1} << 20;
constexpr size_t kTrialSampleBytes = size_t{256} << 10;

ContextBits ChooseContextBits(File& source, int64_t sourceLength) {
  const ContextBits fallback = kContextCandidates[0];
  if (sourceLength < kTrialFromBytes) return fallback;
  const int64_t start = source.Position();
  std::vector<unsigned char> sample(kTrialSampleBytes);
  // ReadAt may move the file position on some systems: put it back.
  const bool read = start >= 0 &&
                    source.ReadAt(start + (sourceLength - static_cast<int64_t>(sample.size())) / 2,
                                  sample.data(), sample.size());
  if (!source.Seek(start) || !read) return fallback;
  std::vector<unsigned char> out(sample.size() + sample.size() / 2 + 4096);
  ContextBits best = fallback;
  SizeT bestSize = ~SizeT{0};
  for (const ContextBits& candidate : kContextCandidates) {
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 1;
    props.dictSize = static_cast<UInt32>(sample.size());
    props.lc = 3;
    props.lp = candidate.lp;
    props.pb = candidate.pb;
    props.numThreads = 1;
    SizeT outSize = out.size();
    unsigned char header[format::kLzmaPropertiesSize];
    SizeT headerSize = sizeof header;
    if (LzmaEncode(out.data(), &outSize, sample.data(), sample.size(), &props, header, &headerSize, 0,
                   nullptr, LzmaHeapAllocator(), LzmaHeapAllocator()) == SZ_OK &&
        outSize < bestSize) {
      bestSize = outSize;
      best = candidate;
    }
  }
  return best;
}

}  // namespace

void ChooseLzmaContextBits(File& source, int64_t sourceLength, int* lp, int* pb) {
  const ContextBits bits = ChooseContextBits(source, sourceLength);
  *lp = bits.lp;
  *pb = bits.pb;
}

EntryCompression CompressLzmaEntry(File& source, int64_t sourceLength, EntrySink& sink,
                                   bool withFilterByte) {
  EntryCompression result;
  if (sink.Stopping()) {
    result.outcome = EntryCompression::kStopped;
    return result;
  }
  Input in;
  in.table.Read = ReadSource;
  in.source = &source;
  in.staged.resize(kStageBytes);
  in.filterMachineCode = withFilterByte;
  in.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  if (!in.Refill()) {
    result.outcome = EntryCompression::kReadFailed;
    return result;
  }

  EncoderOwner encoder(LzmaEnc_Create(LzmaHeapAllocator()));
  if (!encoder) return result;  // kFailed
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 6;
  props.dictSize = kLzmaDictionaryBytes;
  // Smaller entries get a dictionary just large enough for them.
  props.reduceSize = sourceLength > 0 && sourceLength < 0xFFFFFFFF ? static_cast<UInt32>(sourceLength) : 1;
  props.fb = kLzmaNiceLength;
  // Machine code keeps lp 0, pb 2, which suit its instruction layout (as the
  // first layout did for everything).
  if (withFilterByte && !in.filtering) {
    const ContextBits bits = ChooseContextBits(source, sourceLength);
    props.lp = bits.lp;
    props.pb = bits.pb;
  }
  props.writeEndMark = 0;
  props.numThreads = 1;
  if (LzmaEnc_SetProps(encoder.get(), &props) != SZ_OK) return result;

  unsigned char header[format::kLzmaFilterSize + format::kLzmaPropertiesSize];
  unsigned char* properties = header;
  if (withFilterByte) {
    header[0] = in.filtering ? format::kLzmaX86Filter : format::kLzmaNoFilter;
    properties = header + format::kLzmaFilterSize;
  }
  SizeT propertiesSize = format::kLzmaPropertiesSize;
  if (LzmaEnc_WriteProperties(encoder.get(), properties, &propertiesSize) != SZ_OK ||
      propertiesSize != format::kLzmaPropertiesSize)
    return result;
  const size_t headerSize = static_cast<size_t>(properties - header) + format::kLzmaPropertiesSize;
  if (!sink.Write(header, headerSize)) {
    result.outcome = EntryCompression::kWriteFailed;
    return result;
  }

  Output out{{WriteSink}, &sink, 0, false};
  Progress progress{{ReportProgress}, &sink, false};
  const SRes status = LzmaEnc_Encode(encoder.get(), &out.table, &in.table, &progress.table,
                                     LzmaHeapAllocator(), LzmaHeapAllocator());
  result.consumed = in.consumed;
  result.produced = static_cast<int64_t>(headerSize) + out.produced;
  if (progress.stopped) {
    result.outcome = EntryCompression::kStopped;
  } else if (in.failed) {
    result.outcome = EntryCompression::kReadFailed;
  } else if (out.failed) {
    result.outcome = EntryCompression::kWriteFailed;
  } else if (status == SZ_OK) {
    unsigned char check[format::kLzmaCheckSize];
    format::PutUint32(in.crc, check);
    if (sink.Write(check, sizeof check)) {
      result.produced += static_cast<int64_t>(sizeof check);
      result.outcome = EntryCompression::kDone;
    } else {
      result.outcome = EntryCompression::kWriteFailed;
    }
  }
  return result;
}

}  // namespace sfx
