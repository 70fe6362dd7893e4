#include "engine/entry_compression_queue.h"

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
}  // namespace

int ResolveJobs(int jobs) {
  return jobs > 0 ? jobs : ProcessorCount();
}

EntryCompressionQueue::EntryCompressionQueue(std::vector<std::wstring> sources,
                                             format::EntryMethod method, int jobs,
                                             size_t windowBytes,
                                             const std::atomic<bool>* cancelled)
    : sources_(std::move(sources)), method_(method), windowBytes_(windowBytes), cancelled_(cancelled),
      slots_(sources_.size()) {
  int wanted = jobs < 1 ? 1 : jobs;
  if (wanted > static_cast<int>(sources_.size())) wanted = static_cast<int>(sources_.size());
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
    for (int i = head_; i < index; ++i) {  // whatever the consumer skipped
      held_ -= slots_[i].bytes;
      slots_[i] = Slot{};
    }
    head_ = index;
    roomFreed_.NotifyAll();  // the new current entry's worker may be waiting
  }
  Slot& slot = slots_[index];
  pieceReady_.Wait(lock, [&] { return !slot.pieces.empty() || stopped_ || stop_.load(); });
  if (slot.pieces.empty()) return CompressedPiece{};  // kStopped
  CompressedPiece piece = std::move(slot.pieces.front());
  slot.pieces.pop_front();
  slot.bytes -= piece.bytes.size();
  held_ -= piece.bytes.size();
  roomFreed_.NotifyAll();
  return piece;
}

bool EntryCompressionQueue::Push(int index, CompressedPiece piece) {
  std::unique_lock<Mutex> lock(mutex_);
  const size_t size = piece.bytes.size();
  Slot& slot = slots_[index];
  // The current entry may always queue one piece once the consumer has taken
  // the rest, so the window never stops the queue.
  roomFreed_.Wait(lock, [&] {
    return held_ + size <= windowBytes_ || (index == head_ && slot.bytes == 0) || stop_.load();
  });
  if (stop_.load()) return false;
  slot.bytes += size;
  held_ += size;
  slot.pieces.push_back(std::move(piece));
  if (index == head_) pieceReady_.NotifyAll();
  return true;
}

void EntryCompressionQueue::WorkerLoop() {
  for (;;) {
    int index;
    {
      std::lock_guard<Mutex> lock(mutex_);
      if (stop_.load() || nextClaim_ >= static_cast<int>(sources_.size())) return;
      index = nextClaim_++;
    }
    CompressEntry(index);
  }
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

void EntryCompressionQueue::CompressEntry(int index) {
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
  PieceSink sink(*this, index);
  const EntryCompression done = sfx::CompressEntry(method_, source, opened.sourceLength, sink, buffers);
  source.Close();
  sink.SetConsumed(done.consumed);
  switch (done.outcome) {
    case EntryCompression::kDone:
      sink.Push(CompressedPiece::kEnd);
      return;
    case EntryCompression::kReadFailed:
      sink.Push(CompressedPiece::kReadFailed);
      return;
    case EntryCompression::kFailed:
      sink.Push(CompressedPiece::kFailed);
      return;
    case EntryCompression::kStopped:
    case EntryCompression::kWriteFailed:  // the sink refuses only when stopped
      break;
  }
  std::lock_guard<Mutex> lock(mutex_);
  stopped_ = true;
  pieceReady_.NotifyAll();
}

}  // namespace sfx
