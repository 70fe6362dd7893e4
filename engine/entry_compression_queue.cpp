#include "engine/entry_compression_queue.h"

#include <utility>

#include "common/file_layer.h"
#include "engine/package_format.h"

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

bool BeginEntryStream(z_stream* stream) {
  return deflateInit_(stream, 6, "1.1.4", static_cast<int>(sizeof(z_stream))) == Z_OK;
}

EntryCompressionQueue::EntryCompressionQueue(std::vector<std::wstring> sources, int jobs,
                                             size_t windowBytes,
                                             const std::atomic<bool>* cancelled)
    : sources_(std::move(sources)), windowBytes_(windowBytes), cancelled_(cancelled),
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

// The same loop as the single-threaded writer's, with larger buffers and the
// output handed over in pieces instead of written.
void EntryCompressionQueue::CompressEntry(int index) {
  auto signalStopped = [&] {
    std::lock_guard<Mutex> lock(mutex_);
    stopped_ = true;
    pieceReady_.NotifyAll();
  };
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

  z_stream stream{};
  if (!BeginEntryStream(&stream)) {
    CompressedPiece failed;
    failed.kind = CompressedPiece::kFailed;
    Push(index, std::move(failed));
    return;
  }
  std::vector<unsigned char> input(kReadSize);
  std::vector<unsigned char> output(kOutputSize);
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  int64_t reportedAt = 0;

  // Hands over what deflate produced so far.
  auto pushOutput = [&](CompressedPiece::Kind kind) {
    CompressedPiece piece;
    piece.kind = kind;
    piece.bytes.assign(output.data(), stream.next_out);
    piece.consumed = static_cast<int64_t>(stream.total_in);
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    reportedAt = piece.consumed;
    return Push(index, std::move(piece));
  };
  auto finish = [&](CompressedPiece::Kind kind) {
    deflateEnd(&stream);
    if (kind == CompressedPiece::kStopped) {
      signalStopped();
      return;
    }
    CompressedPiece last;
    last.kind = kind;
    Push(index, std::move(last));
  };

  for (;;) {
    if (Stopping()) return finish(CompressedPiece::kStopped);
    if (stream.avail_in == 0) {
      size_t got = 0;
      if (!source.Read(input.data(), input.size(), &got) ||
          static_cast<int64_t>(stream.total_in) + static_cast<int64_t>(got) > format::kMaxOffset)
        return finish(CompressedPiece::kReadFailed);
      if (got == 0) break;
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    int status = deflate(&stream, Z_NO_FLUSH);
    bool due = stream.avail_out == 0 ||
               static_cast<int64_t>(stream.total_in) - reportedAt >= kProgressStep;
    if (due && !pushOutput(CompressedPiece::kData)) return finish(CompressedPiece::kStopped);
    if (status != Z_OK) break;
  }
  source.Close();
  // The last input shows as progress before the stream's tail.
  if (static_cast<int64_t>(stream.total_in) != reportedAt && !pushOutput(CompressedPiece::kData))
    return finish(CompressedPiece::kStopped);
  for (;;) {
    if (Stopping()) return finish(CompressedPiece::kStopped);
    int status = deflate(&stream, Z_FINISH);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK) return finish(CompressedPiece::kFailed);
    if (stream.avail_out == 0 && !pushOutput(CompressedPiece::kData))
      return finish(CompressedPiece::kStopped);
  }
  pushOutput(CompressedPiece::kEnd);
  deflateEnd(&stream);
}

}  // namespace sfx
