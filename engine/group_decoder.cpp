/*
 * Decodes one LZMA stream that holds several entries back to back and shares its bytes out among
 * them. DecodeGroup reads packed blocks, decodes straight into the window and passes each new
 * stretch to a MemberCursor, which cuts it at the members' declared sizes. The cursor ends a
 * member as soon as its bytes are complete, but leaves the last one open, so that the check of the
 * stream's own end can still fail it. Failures of the stream reach the open member and those after
 * it; members already ended keep their result.
 */
#include "engine/group_decoder.h"

#include <algorithm>
#include <memory>

#include "engine/filtered_output.h"
#include "engine/lzma_window.h"

namespace sfx {

size_t GroupWindowBytes(const format::GroupRecord& group) {
  constexpr int64_t kSmallestWindow = 4096;
  // A 64 MiB dictionary over a 1 MiB group gives a 1 MiB window; an empty group gets 4096 bytes.
  return static_cast<size_t>(
      std::max<int64_t>(kSmallestWindow, std::min<int64_t>(group.dictionary, group.unpackedSize)));
}

namespace {

// The members in turn: which one the next bytes belong to, and its output.
class MemberCursor {
 public:
  MemberCursor(const std::vector<PackageEntry>& entries, const std::vector<int>& members, size_t count,
               GroupMembers& sink, DecodeBuffers& buffers)
      : entries_(entries), members_(members), count_(count), sink_(sink), buffers_(buffers) {}

  // Begins the next member, ending at once those that are empty; the last
  // one is left open for the caller to end.
  void BeginNext() {
    for (;;) {
      if (next_ == count_) return;
      current_ = members_[next_++];
      left_ = entries_[static_cast<size_t>(current_)].unpackedSize;
      output_ = sink_.Begin(current_);
      writeFailed_ = false;
      // A new filter and CRC for each member, so that neither carries over from the one before.
      // They share the staging buffer, which works because one member is open at a time.
      filtered_.reset(new FilteredOutput(output_, buffers_.unpacked, entries_[static_cast<size_t>(current_)].x86Filtered));
      if (left_ > 0 || next_ == count_) return;
      EndCurrent(EntryProblem::kNone);
    }
  }
  // Hands `size` decoded bytes to the members they belong to.
  void Write(const unsigned char* data, size_t size) {
    // With 100 bytes left in the open member and 250 given, 100 go to it and 150 to the next. The
    // caller must not give more than the members hold: past the last one nothing could be taken
    // and the loop would not end.
    while (size > 0) {
      const size_t take = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(size)));
      // After a failed write the bytes are still counted, so that the next member begins at its
      // right place.
      if (!writeFailed_ && !filtered_->Write(data, take)) writeFailed_ = true;
      data += take;
      size -= take;
      left_ -= static_cast<int64_t>(take);
      if (left_ == 0 && next_ < count_) {
        EndCurrent(EntryProblem::kNone);
        BeginNext();
      }
    }
  }
  // Ends the open member: its check, unless it failed already.
  void EndCurrent(EntryProblem problem) {
    if (current_ < 0) return;
    if (problem == EntryProblem::kNone) {
      // Finish comes before the CRC is compared, since it adds the bytes the filter still held
      // back.
      if (writeFailed_ || !filtered_->Finish()) problem = EntryProblem::kWriteFailed;
      else if (left_ != 0) problem = EntryProblem::kShorterThanDeclared;
      else if (filtered_->crc() != entries_[static_cast<size_t>(current_)].crc) problem = EntryProblem::kDamagedStream;
    }
    filtered_.reset();
    sink_.End(current_, problem);
    current_ = -1;
  }
  // Ends the open member cut short by a cancel: it keeps what it wrote.
  void EndCancelled() {
    if (current_ < 0) return;
    if (!writeFailed_) filtered_->Finish();
    filtered_.reset();
    sink_.End(current_, writeFailed_ ? EntryProblem::kWriteFailed : EntryProblem::kNone);
    current_ = -1;
  }
  // The stream failed: the open member and every later one fail with it.
  void FailRest(EntryProblem problem) {
    EndCurrent(problem);
    // Members not yet reached are begun and ended at once, so the sink gets its pair of calls for
    // them too.
    while (next_ < count_) {
      current_ = members_[next_++];
      sink_.Begin(current_);
      filtered_.reset();
      sink_.End(current_, problem);
      current_ = -1;
    }
  }

 private:
  const std::vector<PackageEntry>& entries_;
  const std::vector<int>& members_;
  const size_t count_;
  GroupMembers& sink_;
  DecodeBuffers& buffers_;
  size_t next_ = 0;
  // -1 while no member is open, which turns a second end into a no-op.
  int current_ = -1;
  int64_t left_ = 0;
  OutputFile* output_ = nullptr;
  bool writeFailed_ = false;
  std::unique_ptr<FilteredOutput> filtered_;
};

}  // namespace

void DecodeGroup(ByteSource& source, const format::GroupRecord& group, const std::vector<PackageEntry>& entries,
                 const std::vector<int>& members, size_t count, GroupMembers& sink, DecodeBuffers& buffers,
                 const std::atomic<bool>& cancelled, DecodeProgress* progress) {
  buffers.Allocate();
  count = std::min(count, members.size());
  if (count == 0) return;
  MemberCursor cursor(entries, members, count, sink, buffers);
  const bool whole = count == members.size();
  const PackageEntry& last = entries[static_cast<size_t>(members[count - 1])];
  // Counted in the group's unpacked bytes: a last wanted member at offset 300 with 200 bytes stops
  // decoding at 500, and what follows is not decoded.
  const int64_t target = last.groupOffset + last.unpackedSize;

  unsigned char properties[format::kLzmaPropertiesSize];
  properties[0] = group.properties;
  format::PutUint32(group.dictionary, properties + 1);
  LzmaWindowDecoder decoder;
  cursor.BeginNext();
  if (!decoder.Start(properties, GroupWindowBytes(group))) {
    cursor.FailRest(EntryProblem::kNoMemory);
    return;
  }
  CLzmaDec& state = decoder.state();
  int64_t readAt = group.dataOffset;
  int64_t unread = group.packedSize;
  size_t inPos = 0, inSize = 0;
  int64_t written = 0;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  while (written < target) {
    if (cancelled.load(std::memory_order_relaxed)) {
      cursor.EndCancelled();
      return;
    }
    // Refilled only once the block is used up, so no unread input is overwritten.
    if (inPos == inSize && unread > 0) {
      inSize = static_cast<size_t>(std::min<int64_t>(unread, static_cast<int64_t>(buffers.packed.size())));
      if (!source.ReadAt(readAt, buffers.packed.data(), inSize)) {
        cursor.FailRest(EntryProblem::kReadFailed);
        return;
      }
      readAt += static_cast<int64_t>(inSize);
      unread -= static_cast<int64_t>(inSize);
      inPos = 0;
    }
    // Output stops at the window's end or the target, whichever is nearer. In a 4096-byte window
    // at position 4000 with 500 bytes to go, this step gives at most 96 and the other 404 follow
    // from position 0.
    const size_t start = state.dicPos;
    const size_t limit = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(state.dicBufSize), static_cast<int64_t>(start) + (target - written)));
    // LZMA_FINISH_ANY, as for single entries: the end is checked below.
    SizeT inLength = inSize - inPos;
    if (LzmaDec_DecodeToDic(&state, limit, buffers.packed.data() + inPos, &inLength, LZMA_FINISH_ANY, &status) !=
        SZ_OK) {
      cursor.FailRest(EntryProblem::kDamagedStream);
      return;
    }
    inPos += inLength;
    if (state.dicPos > limit) {
      cursor.FailRest(EntryProblem::kLongerThanDeclared);
      return;
    }
    const size_t produced = state.dicPos - start;
    // Handed on before the next step, which may write over this part of the window.
    cursor.Write(state.dic + start, produced);
    written += static_cast<int64_t>(produced);
    // The decoder does not wrap by itself; left at the end, it would have no room for more output.
    if (state.dicPos == state.dicBufSize) state.dicPos = 0;
    // Read but undecoded input is not counted: of 1000 packed bytes, 400 unread and 200 waiting in
    // the block make 400 consumed.
    if (progress) progress->OnConsumed(group.packedSize - unread - static_cast<int64_t>(inSize - inPos));
    if (written == target) break;
    // No progress although input was at hand or none is left, or an end mark before the target. A
    // block merely used up goes round again for the next one.
    if ((produced == 0 && inLength == 0 && (inPos < inSize || unread == 0)) ||
        status == LZMA_STATUS_FINISHED_WITH_MARK) {
      cursor.FailRest(EntryProblem::kShorterThanDeclared);
      return;
    }
  }
  // The whole group: the stream ends exactly where its bytes end.
  if (whole && (status != LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK || inPos != inSize || unread != 0) &&
      target > 0) {
    // The earlier members have passed their own checks by now, so the last one alone bears a bad
    // end.
    cursor.EndCurrent(EntryProblem::kDamagedStream);
    return;
  }
  // With nothing to decode the loop was skipped and the stream never read, so its packed size is
  // all there is to check.
  if (whole && target == 0 && group.packedSize != 5) {
    cursor.EndCurrent(EntryProblem::kDamagedStream);
    return;
  }
  cursor.EndCurrent(EntryProblem::kNone);
  if (progress) progress->OnConsumed(group.packedSize);
}

}  // namespace sfx
