#include "engine/lzma_entry_encoder.h"

#include <zlib.h>

#include <memory>

#include "engine/lzma_allocator.h"

extern "C" {
#include "LzmaEnc.h"
}

namespace sfx {

namespace {

struct EncoderDeleter {
  void operator()(void* encoder) const {
    LzmaEnc_Destroy(encoder, LzmaHeapAllocator(), LzmaHeapAllocator());
  }
};
using EncoderOwner = std::unique_ptr<void, EncoderDeleter>;

// The SDK's callback tables come first, so that the SDK's pointer to them is
// a pointer to the whole object.
struct Input {
  ISeqInStream table;
  File* source;
  uint32_t crc;
  int64_t consumed;
  bool failed;  // unreadable, or grown past what the format holds
};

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

SRes ReadSource(void* p, void* buffer, size_t* size) {
  Input& in = *static_cast<Input*>(p);
  size_t got = 0;
  if (!in.source->Read(buffer, *size, &got) ||
      in.consumed + static_cast<int64_t>(got) > format::kMaxOffset) {
    in.failed = true;
    *size = 0;
    return SZ_ERROR_READ;
  }
  in.crc = crc32(in.crc, static_cast<const Bytef*>(buffer), static_cast<uInt>(got));
  in.consumed += static_cast<int64_t>(got);
  *size = got;
  return SZ_OK;
}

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

}  // namespace

EntryCompression CompressLzmaEntry(File& source, int64_t sourceLength, EntrySink& sink) {
  EntryCompression result;
  if (sink.Stopping()) {
    result.outcome = EntryCompression::kStopped;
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
  props.writeEndMark = 0;
  props.numThreads = 1;
  if (LzmaEnc_SetProps(encoder.get(), &props) != SZ_OK) return result;

  unsigned char header[format::kLzmaPropertiesSize];
  SizeT headerSize = sizeof header;
  if (LzmaEnc_WriteProperties(encoder.get(), header, &headerSize) != SZ_OK ||
      headerSize != sizeof header)
    return result;
  if (!sink.Write(header, sizeof header)) {
    result.outcome = EntryCompression::kWriteFailed;
    return result;
  }

  Input in{{ReadSource}, &source, static_cast<uint32_t>(crc32(0, nullptr, 0)), 0, false};
  Output out{{WriteSink}, &sink, 0, false};
  Progress progress{{ReportProgress}, &sink, false};
  const SRes status = LzmaEnc_Encode(encoder.get(), &out.table, &in.table, &progress.table,
                                     LzmaHeapAllocator(), LzmaHeapAllocator());
  result.consumed = in.consumed;
  result.produced = static_cast<int64_t>(sizeof header) + out.produced;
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
