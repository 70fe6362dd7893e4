#include "engine/lzma_entry_decoder.h"

#include <vector>

#include "engine/group_decoder.h"

namespace sfx {

namespace {

// The entry as the one member of a group: its file, and how it ended.
class OneMember final : public GroupMembers {
 public:
  explicit OneMember(OutputFile& output) : output_(output) {}
  OutputFile* Begin(int) override { return &output_; }
  void End(int, EntryProblem problem) override { problem_ = problem; }
  EntryProblem problem() const { return problem_; }

 private:
  OutputFile& output_;
  EntryProblem problem_ = EntryProblem::kNone;
};

// Progress counted from the entry's start, its header included.
class OffsetProgress final : public DecodeProgress {
 public:
  OffsetProgress(DecodeProgress* progress, int64_t offset) : progress_(progress), offset_(offset) {}
  void OnConsumed(int64_t packedBytes) override {
    if (progress_) progress_->OnConsumed(offset_ + packedBytes);
  }

 private:
  DecodeProgress* progress_;
  int64_t offset_;
};

}  // namespace

// An entry of "1.20" or "1.21" is decoded as a group of one member: its
// stream lies between its header and its check, and the check is the
// member's CRC-32.
EntryProblem DecodeLzmaEntry(format::EntryMethod method, ByteSource& source, const PackageEntry& entry,
                             OutputFile& output, DecodeBuffers& buffers,
                             const std::atomic<bool>& cancelled, DecodeProgress* progress) {
  // A negative declared size (the table's int32) can take no byte at all.
  if (entry.unpackedSize < 0) return EntryProblem::kLongerThanDeclared;
  const int headerSize = format::LzmaHeaderSize(method);
  if (entry.compressedSize < headerSize + format::kLzmaCheckSize) return EntryProblem::kDamagedStream;
  unsigned char header[format::kLzmaFilterSize + format::kLzmaPropertiesSize];
  unsigned char check[format::kLzmaCheckSize];
  if (!source.ReadAt(entry.dataOffset, header, static_cast<size_t>(headerSize)) ||
      !source.ReadAt(entry.dataOffset + entry.compressedSize - format::kLzmaCheckSize, check, sizeof check))
    return EntryProblem::kReadFailed;
  const unsigned char filter = method == format::EntryMethod::kLzma ? header[0] : format::kLzmaNoFilter;
  if (filter != format::kLzmaNoFilter && filter != format::kLzmaX86Filter) return EntryProblem::kDamagedStream;
  const unsigned char* properties = header + headerSize - format::kLzmaPropertiesSize;
  format::GroupRecord group;
  group.dataOffset = entry.dataOffset + headerSize;
  group.packedSize = entry.compressedSize - headerSize - format::kLzmaCheckSize;
  group.unpackedSize = entry.unpackedSize;
  group.properties = properties[0];
  group.dictionary = format::GetUint32(properties + 1);
  if (group.properties >= format::kLzmaPropertiesLimit || group.dictionary > format::kMaxLzmaDictionary)
    return EntryProblem::kDamagedStream;
  std::vector<PackageEntry> members(1);
  members[0].unpackedSize = entry.unpackedSize;
  members[0].crc = format::GetUint32(check);
  members[0].x86Filtered = filter == format::kLzmaX86Filter;
  OneMember sink(output);
  OffsetProgress offset(progress, headerSize);
  DecodeGroup(source, group, members, std::vector<int>{0}, 1, sink, buffers, cancelled, &offset);
  if (sink.problem() == EntryProblem::kNone && !cancelled.load() && progress)
    progress->OnConsumed(entry.compressedSize);
  return sink.problem();
}

}  // namespace sfx
