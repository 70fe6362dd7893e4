// The writer's entry data when several threads compress: workers compress
// entries ahead, this thread writes their streams in table order and makes
// every progress call, exactly as the one-by-one writer does.
#include <utility>
#include <vector>

#include "engine/entry_compression_queue.h"
#include "engine/package_archive.h"
#include "engine/package_format.h"

namespace sfx {

// A negative count becomes 1, while 0 is stored as it is. A `windowBytes` of 0 selects the default
// window, which grows with the number of jobs.
void PackageArchive::SetWriteJobs(int jobs, size_t windowBytes) {
  writeJobs_ = jobs < 0 ? 1 : jobs;
  writeWindowBytes_ = windowBytes;
}

int PackageArchive::WriteEntriesInParallel(File& file, int jobs, ProgressCallback callback,
                                           void* context) {
  // The queue gets its own copies of paths and sizes, so it does not depend on entries_, which the
  // loop below changes.
  std::vector<std::wstring> sources;
  std::vector<int64_t> sizes;
  for (int i = 0; i < entryCount_; ++i) {
    sources.push_back(entries_[i].sourcePath);
    sizes.push_back(entries_[i].unpackedSize);
  }
  size_t window = writeWindowBytes_ ? writeWindowBytes_
                                    : kDefaultWriteWindowPerJob * static_cast<size_t>(jobs);
  EntryCompressionQueue queue(std::move(sources), std::move(sizes), writeMethod_, jobs, window,
                              &cancelled_);
  // Nothing has been written yet, so the other writer can still take over the whole job.
  if (queue.Workers() == 0) return WriteEntriesOneByOne(file, callback, context);

  int64_t sizesBefore = 0;
  for (int i = 0; i < entryCount_ && !IsCancelled(); ++i) {
    // The first piece of an entry only tells whether its source opened and how long it is; the
    // data follows in later pieces. A source that cannot be opened therefore ends the write before
    // its start call.
    CompressedPiece piece = queue.Take(i);
    if (piece.kind == CompressedPiece::kStopped) break;
    if (piece.kind == CompressedPiece::kCannotOpen) return kResultReadFailed;
    PackageEntry& entry = entries_[i];
    currentEntrySize_ = piece.sourceLength;
    if (callback) callback(kProgressEntryStart, &entry, context);
    int64_t offset = file.Position();
    if (offset < 0 || offset > format::kMaxOffset) return kResultWriteFailed;
    entry.dataOffset = offset;

    int64_t compressed = 0;
    int64_t reported = 0;
    int64_t packed = 0;
    while (!IsCancelled()) {
      piece = queue.Take(i);
      // Leaves only the inner loop: a cancelled entry still gets its compressed size and its done
      // call, and the method returns success, so the caller must look at the cancel flag.
      if (piece.kind == CompressedPiece::kStopped) break;
      if (piece.kind == CompressedPiece::kFailed) return kResultWriteFailed;
      if (piece.kind == CompressedPiece::kReadFailed) return kResultReadFailed;
      if (!piece.bytes.empty() && !file.Write(piece.bytes.data(), piece.bytes.size()))
        return kResultWriteFailed;
      compressed += static_cast<int64_t>(piece.bytes.size());
      packed = piece.consumed;
      // Pieces that move the source position no further make no progress call: consumed values of
      // 0, 500, 500, 900 report twice.
      if (callback && piece.consumed != reported) {
        reported = piece.consumed;
        ReportPercent(reported, callback, context);
        int64_t consumed = sizesBefore + reported;
        callback(kProgressSourceBytes, &consumed, context);
      }
      // Tested last, so that bytes carried by the end piece are written and counted too.
      if (piece.kind == CompressedPiece::kEnd) break;
    }
    // The check before the data covers only the start; this one catches an entry that starts
    // within the limit and ends beyond it.
    if (offset + compressed > format::kMaxOffset) return kResultWriteFailed;
    entry.compressedSize = compressed;
    // The table must describe the stream exactly, even when the source
    // changed size after it was measured.
    if (!IsCancelled()) entry.unpackedSize = packed;
    if (callback) callback(kProgressEntryDone, &entry, context);
    sizesBefore += static_cast<uint32_t>(entry.unpackedSize);
  }
  return kResultSuccess;
}

}  // namespace sfx
