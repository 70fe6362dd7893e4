#include "engine/entry_compression_queue.h"

#include <algorithm>
#include <utility>

#include "common/file_layer.h"
#include "engine/entry_compressor.h"

namespace sfx {

namespace {
constexpr size_t kReadSize = size_t{64} << 10;
constexpr size_t kOutputSize = size_t{128} << 10;
// A piece goes out at the latest after this much input, so that progress
// keeps moving on data that compresses to almost nothing.
constexpr int64_t kProgressStep = int64_t{1} << 20;
// Entries from this size on may be compressed ahead of table order.
constexpr int64_t kLargeEntryBytes = int64_t{1} << 20;

// More than either method makes of `size` bytes that do not compress: zlib
// adds 5 bytes per stored block of up to 64 KiB, LZMA a few bytes per
// literal run, and both a small header and trailer.
size_t WorstCaseOutput(int64_t size) {
  return static_cast<size_t>(size + size / 64 + (int64_t{64} << 10));
}
}  // namespace

int ResolveJobs(int jobs) {
  return jobs > 0 ? jobs : ProcessorCount();
}

EntryCompressionQueue::EntryCompressionQueue(std::vector<std::wstring> sources,
                                             std::vector<int64_t> sizes,
                                             format::EntryMethod method, int jobs,
                                             size_t windowBytes,
                                             const std::atomic<bool>* cancelled)
    : sources_(std::move(sources)), sizes_(std::move(sizes)), method_(method),
      windowBytes_(windowBytes), cancelled_(cancelled), slots_(sources_.size()),
      claimed_(sources_.size(), false) {
  sizes_.resize(sources_.size(), 0);
  int wanted = jobs < 1 ? 1 : jobs;
  if (wanted > static_cast<int>(sources_.size())) wanted = static_cast<int>(sources_.size());
  spillLimit_ = wanted;
  workers_.reserve(static_cast<size_t>(wanted));
  for (int i = 0; i < wanted; ++i) {
    WorkerThread worker;
    if (!worker.Start(&EntryCompressionQueue::RunWorker, this)) break;  // run with those that did
    workers_.push_back(std::move(worker));
  }
}

EntryCompressionQueue::~EntryCompressionQueue() {
  Stop();
  for (WorkerThread& worker : workers_) worker.Join();
}

void EntryCompressionQueue::RunWorker(void* queue) {
  static_cast<EntryCompressionQueue*>(queue)->WorkerLoop();
}

void EntryCompressionQueue::Stop() {
  std::lock_guard<Mutex> lock(mutex_);
  stop_.store(true);
  roomFreed_.NotifyAll();
  pieceReady_.NotifyAll();
}

CompressedPiece EntryCompressionQueue::Take(int index) {
  std::unique_lock<Mutex> lock(mutex_);
  if (index != head_) {
    for (int i = head_; i < index; ++i) Drop(i);  // whatever the consumer skipped
    head_ = index;
    roomFreed_.NotifyAll();  // the new current entry's worker may be waiting
  }
  Slot& slot = slots_[index];
  // A spilled entry's opening piece is queued before any of its bytes are
  // written, so the pieces go first.
  auto spillReady = [&] {
    return slot.spill && (slot.spill->written > slot.spill->copied ||
                          slot.spill->end != CompressedPiece::kData);
  };
  pieceReady_.Wait(lock, [&] {
    return !slot.pieces.empty() || spillReady() || stopped_ || stop_.load();
  });
  if (slot.pieces.empty()) {
    if (!stop_.load() && spillReady()) return TakeSpilled(slot, lock);
    return CompressedPiece{};  // kStopped
  }
  CompressedPiece piece = std::move(slot.pieces.front());
  slot.pieces.pop_front();
  slot.bytes -= piece.bytes.size();
  held_ -= piece.bytes.size();
  roomFreed_.NotifyAll();
  return piece;
}

CompressedPiece EntryCompressionQueue::TakeSpilled(Slot& slot, std::unique_lock<Mutex>& lock) {
  Spill& spill = *slot.spill;
  CompressedPiece piece;
  if (spill.copied == spill.written) {  // the worker is done and every byte copied
    piece.kind = spill.end;
    piece.consumed = spill.consumed;
    slot.spill.reset();  // the file goes once the worker lets go too
    --spillsHeld_;
    return piece;
  }
  const int64_t start = spill.copied;
  const int64_t left = spill.written - start;
  const size_t size = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(kOutputSize)));
  // Progress moves with the copy, in proportion, and reaches what the worker
  // reported with these bytes when the copy does; it never goes back.
  piece.consumed = spill.shown + (spill.consumed - spill.shown) * static_cast<int64_t>(size) / left;
  spill.shown = piece.consumed;
  spill.copied += static_cast<int64_t>(size);
  const std::shared_ptr<File> file = spill.file;
  lock.unlock();
  piece.kind = CompressedPiece::kData;
  piece.bytes.resize(size);
  if (!file->ReadAt(start, piece.bytes.data(), size)) {
    piece.kind = CompressedPiece::kSpillFailed;
    piece.bytes.clear();
  }
  return piece;
}

void EntryCompressionQueue::Hold(size_t bytes) {
  held_ += bytes;
  if (held_ > heldHighWater_.load()) heldHighWater_.store(held_);
}

void EntryCompressionQueue::Drop(int index) {
  Slot& slot = slots_[index];
  held_ -= slot.bytes + slot.reserved;
  if (slot.spill) --spillsHeld_;
  slot = Slot{};
}

void EntryCompressionQueue::Publish(int index, int64_t written, int64_t consumed,
                                    CompressedPiece::Kind end) {
  std::lock_guard<Mutex> lock(mutex_);
  Spill* spill = slots_[index].spill.get();
  if (spill == nullptr) return;  // the consumer went past the entry
  spill->written = written;
  spill->consumed = consumed;
  spill->end = end;
  if (index == head_) pieceReady_.NotifyAll();
}

bool EntryCompressionQueue::Push(int index, CompressedPiece piece) {
  std::unique_lock<Mutex> lock(mutex_);
  const size_t size = piece.bytes.size();
  Slot& slot = slots_[index];
  const bool last = piece.kind != CompressedPiece::kOpened && piece.kind != CompressedPiece::kData;
  if (size <= slot.reserved) {
    // Room taken when the entry was claimed: already counted in held_.
    slot.reserved -= size;
    held_ -= size;
  } else {
    // The current entry may always queue one piece once the consumer has
    // taken the rest, so the window never stops the queue. A piece without
    // bytes needs no room.
    roomFreed_.Wait(lock, [&] {
      return size == 0 || held_ + size <= windowBytes_ || (index == head_ && slot.bytes == 0) ||
             stop_.load();
    });
  }
  if (stop_.load()) return false;
  if (last && slot.reserved > 0) {  // room the entry did not need
    held_ -= slot.reserved;
    slot.reserved = 0;
    roomFreed_.NotifyAll();
  }
  slot.bytes += size;
  Hold(size);
  slot.pieces.push_back(std::move(piece));
  if (index == head_) pieceReady_.NotifyAll();
  return true;
}

void EntryCompressionQueue::WorkerLoop() {
  for (;;) {
    int index;
    bool toFile = false;
    {
      std::lock_guard<Mutex> lock(mutex_);
      index = ClaimNext(&toFile);
      if (stop_.load() || index < 0) return;
    }
    std::shared_ptr<File> spill;
    if (toFile) {
      spill = std::make_shared<File>(File::CreateTemporary());
      std::lock_guard<Mutex> lock(mutex_);
      if (!spill->IsOpen()) {
        Unclaim(index);
        continue;
      }
      if (slots_[index].spill) slots_[index].spill->file = spill;
    }
    CompressEntry(index, spill);
  }
}

void EntryCompressionQueue::Unclaim(int index) {
  canSpill_ = false;
  if (index < head_) return;  // the consumer went past it: nothing to give back
  claimed_[index] = false;
  if (index < nextClaim_) nextClaim_ = index;
  slots_[index].spill.reset();
  --spillsHeld_;
}

// Entries are taken in table order, except that the largest entry left goes
// first when it is large. Otherwise a large entry near the end of the table
// is compressed last, on one thread, while the others have nothing left to
// do. When the window can hold its whole output now, its room is reserved at
// once, so it never waits for the writer and held output stays within the
// window. Else it goes to a temporary file, while fewer of those are held
// than there are workers, so the disk holds at most that many large entries.
int EntryCompressionQueue::ClaimNext(bool* spill) {
  *spill = false;
  while (nextClaim_ < static_cast<int>(sources_.size()) && claimed_[nextClaim_]) ++nextClaim_;
  if (nextClaim_ >= static_cast<int>(sources_.size())) return -1;
  int largest = nextClaim_;
  for (int i = nextClaim_ + 1; i < static_cast<int>(sources_.size()); ++i)
    if (!claimed_[i] && sizes_[i] > sizes_[largest]) largest = i;
  int index = nextClaim_;
  if (largest != nextClaim_ && sizes_[largest] >= kLargeEntryBytes) {
    const size_t room = WorstCaseOutput(sizes_[largest]);
    if (held_ + room <= windowBytes_) {
      index = largest;
      slots_[index].reserved = room;
      Hold(room);
    } else if (canSpill_ && spillsHeld_ < spillLimit_) {
      index = largest;
      slots_[index].spill.reset(new Spill);
      ++spillsHeld_;
      *spill = true;
    }
  }
  claimed_[index] = true;
  return index;
}

// Hands the entry's bytes over in pieces of about kOutputSize, and at least
// one piece per kProgressStep of input so that progress keeps moving on data
// that compresses to almost nothing.
class EntryCompressionQueue::PieceSink : public EntrySink {
 public:
  PieceSink(EntryCompressionQueue& queue, int index) : queue_(queue), index_(index) {}
  bool Write(const unsigned char* data, size_t size) override {
    pending_.insert(pending_.end(), data, data + size);
    return true;
  }
  void Progress(int64_t consumed) override {
    consumed_ = consumed;
    if (pending_.size() >= kOutputSize || consumed - reportedAt_ >= kProgressStep)
      pushed_ = Push(CompressedPiece::kData) && pushed_;
  }
  bool Stopping() override { return !pushed_ || queue_.Stopping(); }
  // Queues what is pending as a piece of `kind`; false when stopped meanwhile.
  bool Push(CompressedPiece::Kind kind) {
    CompressedPiece piece;
    piece.kind = kind;
    piece.bytes.swap(pending_);
    piece.consumed = consumed_;
    reportedAt_ = consumed_;
    return queue_.Push(index_, std::move(piece));
  }
  void SetConsumed(int64_t consumed) { consumed_ = consumed; }

 private:
  EntryCompressionQueue& queue_;
  const int index_;
  std::vector<unsigned char> pending_;
  int64_t consumed_ = 0;
  int64_t reportedAt_ = 0;
  bool pushed_ = true;
};

// Appends the entry's bytes to its temporary file and tells the consumer how
// far it got about as often as PieceSink hands over a piece.
class EntryCompressionQueue::SpillSink : public EntrySink {
 public:
  SpillSink(EntryCompressionQueue& queue, int index, File& file)
      : queue_(queue), index_(index), file_(file) {}
  bool Write(const unsigned char* data, size_t size) override {
    if (!file_.WriteAt(written_, data, size)) {  // a full disk, for instance
      writeFailed_ = true;
      return false;
    }
    written_ += static_cast<int64_t>(size);
    return true;
  }
  void Progress(int64_t consumed) override {
    consumed_ = consumed;
    if (written_ - publishedWritten_ >= static_cast<int64_t>(kOutputSize) ||
        consumed - publishedConsumed_ >= kProgressStep)
      Publish(CompressedPiece::kData);
  }
  bool Stopping() override { return queue_.Stopping(); }
  void Publish(CompressedPiece::Kind end) {
    publishedWritten_ = written_;
    publishedConsumed_ = consumed_;
    queue_.Publish(index_, written_, consumed_, end);
  }
  void SetConsumed(int64_t consumed) { consumed_ = consumed; }
  bool WriteFailed() const { return writeFailed_; }

 private:
  EntryCompressionQueue& queue_;
  const int index_;
  File& file_;
  int64_t written_ = 0;
  int64_t consumed_ = 0;
  int64_t publishedWritten_ = 0;
  int64_t publishedConsumed_ = 0;
  bool writeFailed_ = false;
};

namespace {
// The piece that ends an entry compressed with `outcome`; kStopped when the
// entry was left unfinished.
CompressedPiece::Kind EndOf(EntryCompression::Outcome outcome) {
  switch (outcome) {
    case EntryCompression::kDone:
      return CompressedPiece::kEnd;
    case EntryCompression::kReadFailed:
      return CompressedPiece::kReadFailed;
    case EntryCompression::kFailed:
      return CompressedPiece::kFailed;
    case EntryCompression::kStopped:
    case EntryCompression::kWriteFailed:
      break;
  }
  return CompressedPiece::kStopped;
}
}  // namespace

void EntryCompressionQueue::CompressEntry(int index, const std::shared_ptr<File>& spill) {
  File source = File::OpenRead(sources_[index]);
  if (!source.IsOpen()) {
    CompressedPiece failed;
    failed.kind = CompressedPiece::kCannotOpen;
    Push(index, std::move(failed));
    return;
  }
  CompressedPiece opened;
  opened.kind = CompressedPiece::kOpened;
  opened.sourceLength = source.Length();
  if (!Push(index, std::move(opened))) return;

  std::vector<unsigned char> input(kReadSize);
  std::vector<unsigned char> output(kOutputSize);
  const EntryBuffers buffers{input.data(), input.size(), output.data(), output.size()};
  CompressedPiece::Kind end;
  if (spill) {
    SpillSink sink(*this, index, *spill);
    const EntryCompression done = sfx::CompressEntry(method_, source, opened.sourceLength, sink, buffers);
    source.Close();
    sink.SetConsumed(done.consumed);
    // The file refusing bytes fails the build, as the package refusing them would.
    end = sink.WriteFailed() && !Stopping() ? CompressedPiece::kSpillFailed : EndOf(done.outcome);
    if (end != CompressedPiece::kStopped) {
      sink.Publish(end);
      return;
    }
  } else {
    PieceSink sink(*this, index);
    const EntryCompression done = sfx::CompressEntry(method_, source, opened.sourceLength, sink, buffers);
    source.Close();
    sink.SetConsumed(done.consumed);
    end = EndOf(done.outcome);  // the sink refuses only when stopped
    if (end != CompressedPiece::kStopped) {
      sink.Push(end);
      return;
    }
  }
  std::lock_guard<Mutex> lock(mutex_);
  stopped_ = true;
  pieceReady_.NotifyAll();
}

}  // namespace sfx
