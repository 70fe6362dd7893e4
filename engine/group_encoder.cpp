#include "engine/group_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/lzma_allocator.h"
#include "engine/lzma_entry_encoder.h"
#include "engine/package_format.h"
#include "engine/x86_filter.h"

extern "C" {
#include "LzmaEnc.h"
}

namespace sfx {

namespace {

constexpr size_t kStageBytes = size_t{256} << 10;

struct EncoderDeleter {
  void operator()(void* encoder) const { LzmaEnc_Destroy(encoder, LzmaHeapAllocator(), LzmaHeapAllocator()); }
};
using EncoderOwner = std::unique_ptr<void, EncoderDeleter>;

// The members one after the other, read through a staging buffer that holds
// bytes of one member at a time, so that each member's filter sees only its
// own bytes. The SDK's callback table comes first: its pointer to it is a
// pointer to the whole object.
struct GroupInput {
  ISeqInStream table;
  const std::vector<GroupMember>* members;
  GroupEncoding* result;
  size_t current = 0;  // the member being read
  File file;
  bool opened = false;
  bool memberEnded = false;
  std::unique_ptr<X86Filter> filter;
  std::vector<unsigned char> staged;
  size_t served = 0, ready = 0, filled = 0;
  uint32_t crc = 0;
  int64_t memberBytes = 0;
  bool failed = false;

  // Opens the current member; false when it cannot be opened.
  bool Open() {
    file = File::OpenRead((*members)[current].path);
    if (!file.IsOpen()) return false;
    opened = true;
    memberEnded = false;
    filter.reset((*members)[current].x86 ? new X86Filter(X86Filter::kEncode) : nullptr);
    crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    memberBytes = 0;
    served = ready = filled = 0;
    return true;
  }
  void Close() {
    result->sizes.push_back(memberBytes);
    result->crcs.push_back(crc);
    file.Close();
    opened = false;
    ++current;
  }
  // Reads the current member's next block behind what is not handed over.
  bool Refill() {
    std::memmove(staged.data(), staged.data() + served, filled - served);
    filled -= served;
    served = 0;
    while (filled < staged.size()) {
      size_t got = 0;
      if (!file.Read(staged.data() + filled, staged.size() - filled, &got)) return false;
      if (got == 0) {
        memberEnded = true;
        break;
      }
      crc = static_cast<uint32_t>(crc32(crc, staged.data() + filled, static_cast<uInt>(got)));
      memberBytes += static_cast<int64_t>(got);
      result->consumed += static_cast<int64_t>(got);
      if (result->consumed > format::kMaxSolidPackage) return false;
      filled += got;
    }
    // The filter holds back at most 4 bytes; at the member's end they go out
    // as they are.
    ready = filter ? filter->Convert(staged.data(), filled) : filled;
    if (memberEnded) ready = filled;
    return true;
  }
  // Makes bytes ready, moving on through the members; false on failure.
  // No bytes ready afterwards means every member is read.
  bool Advance() {
    while (served == ready) {
      if (opened && !memberEnded) {
        if (!Refill()) return false;
        continue;
      }
      if (opened) Close();
      if (current == members->size()) return true;
      if (!Open()) return false;
    }
    return true;
  }
};

SRes ReadMembers(void* p, void* buffer, size_t* size) {
  GroupInput& in = *static_cast<GroupInput*>(p);
  if (!in.Advance()) {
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

size_t WriteSink(void* p, const void* data, size_t size) {
  Output& out = *static_cast<Output*>(p);
  if (out.failed || !out.sink->Write(static_cast<const unsigned char*>(data), size)) {
    out.failed = true;
    return 0;
  }
  out.produced += static_cast<int64_t>(size);
  return size;
}

struct Progress {
  ICompressProgress table;
  EntrySink* sink;
  bool stopped;
};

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

uint32_t SolidDictionaryFor(int64_t bytes) {
  // The encoder rounds up to 2^n or 3 * 2^n, at least 4 KiB.
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 6;
  props.dictSize = kSolidDictionaryBytes;
  props.reduceSize = static_cast<UInt32>(std::min<int64_t>(std::max<int64_t>(bytes, 1), 0xFFFFFFFF));
  LzmaEncProps_Normalize(&props);
  return props.dictSize;
}

GroupEncoding EncodeGroup(const std::vector<GroupMember>& members, EntrySink& sink) {
  GroupEncoding result;
  if (sink.Stopping()) {
    result.outcome = EntryCompression::kStopped;
    return result;
  }
  int64_t planned = 0;
  bool machineCode = false;
  size_t largest = 0;
  for (size_t m = 0; m < members.size(); ++m) {
    planned += members[m].size;
    machineCode = machineCode || members[m].x86;
    if (members[m].size > members[largest].size) largest = m;
  }
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = 6;
  props.dictSize = SolidDictionaryFor(planned);
  props.fb = kLzmaNiceLength;
  props.writeEndMark = 0;
  props.numThreads = 1;
  // Machine code keeps lp 0, pb 2; other data takes what a trial on its
  // largest member finds best.
  if (!machineCode && !members.empty()) {
    File sample = File::OpenRead(members[largest].path);
    if (!sample.IsOpen()) {
      result.outcome = EntryCompression::kReadFailed;
      return result;
    }
    ChooseLzmaContextBits(sample, sample.Length(), &props.lp, &props.pb);
  }
  EncoderOwner encoder(LzmaEnc_Create(LzmaHeapAllocator()));
  if (!encoder || LzmaEnc_SetProps(encoder.get(), &props) != SZ_OK) return result;  // kFailed
  unsigned char header[format::kLzmaPropertiesSize];
  SizeT headerSize = sizeof header;
  if (LzmaEnc_WriteProperties(encoder.get(), header, &headerSize) != SZ_OK || headerSize != sizeof header)
    return result;
  result.properties = header[0];
  result.dictionary = format::GetUint32(header + 1);

  GroupInput in;
  in.table.Read = ReadMembers;
  in.members = &members;
  in.result = &result;
  in.staged.resize(kStageBytes);
  Output out{{WriteSink}, &sink, 0, false};
  Progress progress{{ReportProgress}, &sink, false};
  const SRes status = LzmaEnc_Encode(encoder.get(), &out.table, &in.table, &progress.table,
                                     LzmaHeapAllocator(), LzmaHeapAllocator());
  result.produced = out.produced;
  if (progress.stopped)
    result.outcome = EntryCompression::kStopped;
  else if (in.failed)
    result.outcome = EntryCompression::kReadFailed;
  else if (out.failed)
    result.outcome = EntryCompression::kWriteFailed;
  else if (status == SZ_OK && result.sizes.size() == members.size())
    result.outcome = EntryCompression::kDone;
  return result;
}

}  // namespace sfx
