// Extraction half of PackageArchive: ExtractAll and ExtractEntry, entry by
// entry on the calling thread, or through ParallelExtraction when more than
// one thread may decode.
#include "common/worker_thread.h"
#include "engine/entry_decoder.h"
#include "engine/entry_names.h"
#include "engine/package_archive.h"
#include "engine/package_format.h"
#include "engine/parallel_extraction.h"
#include "engine/solid_extraction.h"

namespace sfx {

// Steps shared by ExtractAll and ExtractEntry: the folder gets its trailing
// backslash and the table is taken as loaded without verification.
int PackageArchive::PrepareExtraction(std::wstring* folder) {
  firstFailure_ = EntryFailure{};
  if (folder->empty() || folder->back() != L'\\') folder->push_back(L'\\');
  return LoadTable(false);
}

void PackageArchive::NoteFailure(int index, EntryProblem problem) {
  if (firstFailure_.failed()) return;
  firstFailure_.index = index;
  firstFailure_.name = entries_[index].name;
  firstFailure_.problem = problem;
}

// Codes 1002 and 1003 for entry `index`, `consumed` of whose compressed bytes
// are decoded; `packedAfter` sums the compressed sizes of the entries after it.
void PackageArchive::ReportEntryProgress(int index, int64_t packedAfter, int64_t consumed) const {
  if (!storedCallback_) return;
  int percent = format::Percentage(consumed, entries_[index].compressedSize);
  storedCallback_(kProgressPercent, &percent, storedContext_);
  int64_t total = packedAfter + consumed;
  storedCallback_(kProgressPackedBytes, &total, storedContext_);
}

int PackageArchive::ExtractAll(const std::wstring& destination, ProgressCallback callback,
                               void* context) {
  std::wstring folder = destination;
  int loaded = PrepareExtraction(&folder);
  if (loaded != kResultSuccess) return loaded;
  storedCallback_ = callback;
  storedContext_ = context;

  if (parsed_.method == format::EntryMethod::kSolidLzma)
    return SolidExtraction(*this, folder).ExtractAll(extractJobs_ > 0 ? extractJobs_ : ProcessorCount());
  int regular = 0;
  for (int k = 0; k < entryCount_; ++k) regular += IsRegularEntryName(entries_[k].name) ? 1 : 0;
  const int jobs = extractJobs_ > 0 ? extractJobs_ : ProcessorCount();
  if (jobs > 1 && regular > 1) {
    ParallelExtraction parallel(*this, folder);
    // Without a single worker thread the entries are decoded here instead.
    if (parallel.Start(jobs < regular ? jobs : regular)) return parallel.Run();
  }
  return ExtractInOrder(folder);
}

// Every entry, last first, decoded on the calling thread between its 1000
// and its 1001.
int PackageArchive::ExtractInOrder(const std::wstring& folder) {
  DecodeBuffers buffers;
  bool anyFailed = false;
  int64_t packedAfter = 0;  // compressed sizes of the entries after k
  for (int k = entryCount_ - 1; k >= 0 && !IsCancelled(); --k) {
    if (storedCallback_) storedCallback_(kProgressEntryStart, &entries_[k], storedContext_);
    if (IsRegularEntryName(entries_[k].name)) {
      DecodeProgressFn progress([&](int64_t consumed) { ReportEntryProgress(k, packedAfter, consumed); });
      const EntryProblem problem = ExtractEntryTo(k, folder, buffers, &progress);
      if (problem == EntryProblem::kNone) {
        if (storedCallback_) storedCallback_(kProgressEntryDone, &entries_[k], storedContext_);
      } else {
        NoteFailure(k, problem);
        anyFailed = true;
      }
    }
    packedAfter += entries_[k].compressedSize;
  }
  return anyFailed ? kResultWriteFailed : kResultSuccess;
}

int PackageArchive::ExtractEntry(int index, const std::wstring& destination) {
  std::wstring folder = destination;
  int loaded = PrepareExtraction(&folder);
  if (loaded != kResultSuccess) return loaded;
  if (index < 0 || index >= entryCount_) return kResultWriteFailed;
  if (parsed_.method == format::EntryMethod::kSolidLzma) return SolidExtraction(*this, folder).ExtractEntry(index);
  int64_t packedAfter = 0;
  for (int k = index + 1; k < entryCount_; ++k) packedAfter += entries_[k].compressedSize;
  DecodeBuffers buffers;
  DecodeProgressFn progress([&](int64_t consumed) { ReportEntryProgress(index, packedAfter, consumed); });
  const EntryProblem problem = ExtractEntryTo(index, folder, buffers, &progress);
  if (problem == EntryProblem::kNone) return kResultSuccess;
  NoteFailure(index, problem);
  return kResultWriteFailed;
}

// A name that may not be written, a file that cannot be created, or a
// stream that fails leaves no file. A cancelled entry stops early, keeps
// what it wrote and counts as extracted, so callers learn of it from the
// flag. Called from several threads at once by ParallelExtraction.
EntryProblem PackageArchive::ExtractEntryTo(int index, const std::wstring& folder,
                                            DecodeBuffers& buffers, DecodeProgress* progress) {
  const PackageEntry& entry = entries_[index];
  if (!IsSafeEntryName(entry.name)) return EntryProblem::kUnsafeName;
  const std::wstring outputPath = folder + entry.name;
  std::unique_ptr<OutputFile> output = output_->NewFile(outputPath);
  if (!output) return EntryProblem::kCannotCreate;
  const EntryProblem problem = DecodeEntry(parsed_.method, *source_, entry, *output, buffers, cancelled_, progress);
  output.reset();
  if (problem != EntryProblem::kNone) output_->RemoveFile(outputPath);
  return problem;
}

}  // namespace sfx
