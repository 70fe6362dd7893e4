// The writer half of PackageArchive.
#include <vector>

#include "common/folder_listing.h"
#include "common/text.h"
#include "common/upcase.h"
#include "engine/entry_compression_queue.h"
#include "engine/entry_compressor.h"
#include "engine/lzma_entry_encoder.h"
#include "engine/entry_names.h"
#include "engine/package_archive.h"
#include "engine/package_format.h"

namespace sfx {

using format::kMaxOffset;

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The part of `path` below `root`, or empty when `root` (less one trailing
// separator) is not a leading folder of it.
std::wstring NameBelowRoot(const std::wstring& path, std::wstring root) {
  if (!root.empty() && IsSeparator(root.back())) root.pop_back();
  if (root.empty() || path.size() <= root.size() + 1 || !IsSeparator(path[root.size()]) ||
      !EqualsNoCase(path.substr(0, root.size()), root))
    return {};
  return path.substr(root.size() + 1);
}

// Entry names separate their levels by backslashes on every platform; a list
// file on Linux names files with slashes, which the file layer takes as well,
// so the same files give the same names (and are packed once).
std::wstring WithBackslashes(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

}  // namespace

AddResult PackageArchive::TryAddFile(const std::wstring& listedPath, const std::wstring& listedRoot,
                                     std::wstring* earlierPath) {
  const std::wstring path = WithBackslashes(listedPath);
  const std::wstring root = WithBackslashes(listedRoot);
  // The same file listed twice is packed once: by the same path, or by
  // another path to it (other letter case on Windows, a short name, a link),
  // which only the file's identity tells.
  if (addIndex_.paths.count(path)) return AddResult::kAlreadyListed;
  std::wstring name = NameBelowRoot(path, root);
  if (name.empty()) return AddResult::kNotBelowRoot;
  if (ToUtf16(name).size() > static_cast<size_t>(kMaxNameLength)) return AddResult::kNameTooLong;
  // Checked before the open: on Windows, opening a device name opens the device.
  if (!IsSafeEntryName(name)) return AddResult::kUnsafeName;
  File source = File::OpenRead(path);
  SourceRecord record;
  record.listedPath = listedPath;
  record.identityKnown = source.IsOpen() && source.Identity(&record.identity);
  const std::pair<uint64_t, uint64_t> identity{record.identity.volume, record.identity.file};
  if (record.identityKnown && addIndex_.identities.count(identity)) return AddResult::kAlreadyListed;
  const bool solid = writeMethod_ == format::EntryMethod::kSolidLzma;
  if (entryCount_ >= (solid ? kMaxSolidEntries : kMaxEntries)) return AddResult::kTableFull;
  int64_t length = source.IsOpen() ? source.Length() : -1;
  if (length < 0) return AddResult::kCannotOpen;
  if (length > (solid ? format::kMaxSolidPackage : kMaxOffset)) return AddResult::kTooLarge;
  // Two different files whose names differ only in case (from a case-sensitive
  // folder, or from two roots): Windows would unpack the second over the first.
  // Looked up by the name in one case, as EqualsNoCase compares: a package
  // of many thousand files is not checked pair by pair.
  std::u32string folded;
  for (wchar_t c : name)
    folded.push_back(static_cast<char32_t>(c) <= 0xFFFF ? UpcaseUnit(static_cast<char16_t>(c))
                                                         : static_cast<char32_t>(c));
  const auto clash = addIndex_.names.find(folded);
  if (clash != addIndex_.names.end()) {
    if (earlierPath) *earlierPath = sources_[static_cast<size_t>(clash->second)].listedPath;
    return AddResult::kNameClash;
  }
  addIndex_.paths.insert(path);
  if (record.identityKnown) addIndex_.identities.insert(identity);
  addIndex_.names.emplace(std::move(folded), entryCount_);
  entries_.resize(static_cast<size_t>(entryCount_) + 1);
  PackageEntry& entry = entries_.back();
  entry.unpackedSize = length;
  entry.sourcePath = path;
  entry.name = std::move(name);
  sources_.push_back(std::move(record));
  ++entryCount_;
  return AddResult::kAdded;
}

AddProblem PackageArchive::AddFolder(const std::wstring& folder, const std::wstring& root,
                                     const std::wstring& excludedName,
                                     const std::wstring& excludedPath) {
  AddProblem first;
  auto note = [&first](const AddProblem& problem) {
    if (first.ok() && !problem.ok()) first = problem;
  };
  // Subfolders first, then the folder's own files, each in NTFS name order
  // on every platform, so the same folder always gives the same table.
  std::vector<FolderItem> items;
  if (!ListFolderInNameOrder(folder, &items))
    return AddProblem{AddResult::kCannotOpen, folder, {}};
  for (const FolderItem& item : items)
    if (item.isFolder && !item.name.empty() && item.name[0] != L'.')
      note(AddFolder(folder + L"\\" + item.name, root, excludedName, excludedPath));
  for (const FolderItem& item : items) {
    const std::wstring path = folder + L"\\" + item.name;
    if (item.isFolder || EqualsNoCase(item.name, excludedName) || EqualsNoCase(path, excludedPath))
      continue;
    std::wstring earlierPath;
    AddResult result = TryAddFile(path, root, &earlierPath);
    if (result != AddResult::kAlreadyListed) note(AddProblem{result, path, earlierPath});
  }
  return first;
}

int64_t PackageArchive::RefreshSizes() {
  int64_t total = 0;
  const int64_t largest = writeMethod_ == format::EntryMethod::kSolidLzma ? format::kMaxSolidPackage : kMaxOffset;
  for (int i = 0; i < entryCount_; ++i) {
    uint64_t size = 0;
    if (FindFileSize(entries_[i].sourcePath, &size) && size <= static_cast<uint64_t>(largest)) {
      entries_[i].unpackedSize = static_cast<int64_t>(size);
      total += static_cast<int64_t>(size);
    }
  }
  return total;
}

int PackageArchive::WriteArchive(File& file, ProgressCallback callback, void* context) {
  if (writeMethod_ == format::EntryMethod::kSolidLzma) return WriteSolidArchive(file, callback, context);
  int jobs = ResolveJobs(writeJobs_);
  if (writeMethod_ == format::EntryMethod::kLzma && jobs > kMaxLzmaJobs) jobs = kMaxLzmaJobs;
  int result = jobs > 1 && entryCount_ > 1 ? WriteEntriesInParallel(file, jobs, callback, context)
                                           : WriteEntriesOneByOne(file, callback, context);
  if (result != kResultSuccess) return result;
  return WriteTableAndTrailer(file);
}

int PackageArchive::WriteEntriesOneByOne(File& file, ProgressCallback callback, void* context) {
  int64_t sizesBefore = 0;
  for (int i = 0; i < entryCount_ && !IsCancelled(); ++i) {
    File source = File::OpenRead(entries_[i].sourcePath);
    if (!source.IsOpen()) return kResultReadFailed;
    if (callback) callback(kProgressEntryStart, &entries_[i], context);
    int result = WriteEntryData(file, i, source, sizesBefore, callback, context);
    if (result != kResultSuccess) return result;
    if (callback) callback(kProgressEntryDone, &entries_[i], context);
    sizesBefore += static_cast<uint32_t>(entries_[i].unpackedSize);
  }
  return kResultSuccess;
}

// Compresses one source into the package with the archive's method and
// records its offset and sizes.
int PackageArchive::WriteEntryData(File& file, int index, File& source, int64_t sizesBefore,
                                   ProgressCallback callback, void* context) {
  PackageEntry& entry = entries_[index];
  int64_t offset = file.Position();
  if (offset < 0 || offset > kMaxOffset) return kResultWriteFailed;  // past what the format holds
  entry.dataOffset = offset;
  currentEntrySize_ = source.Length();

  // Writes straight into the package and reports each step.
  class FileSink : public EntrySink {
   public:
    FileSink(PackageArchive& archive, File& file, int64_t sizesBefore, ProgressCallback callback,
             void* context)
        : archive_(archive), file_(file), sizesBefore_(sizesBefore), callback_(callback),
          context_(context) {}
    bool Write(const unsigned char* data, size_t size) override { return file_.Write(data, size); }
    void Progress(int64_t consumed) override {
      if (!callback_) return;
      archive_.ReportPercent(consumed, callback_, context_);
      int64_t total = sizesBefore_ + consumed;
      callback_(kProgressSourceBytes, &total, context_);
    }
    bool Stopping() override { return archive_.IsCancelled(); }

   private:
    PackageArchive& archive_;
    File& file_;
    int64_t sizesBefore_;
    ProgressCallback callback_;
    void* context_;
  } sink(*this, file, sizesBefore, callback, context);

  const EntryBuffers buffers{inBuffer_.data(), inBuffer_.size(), outBuffer_.data(), outBuffer_.size()};
  const EntryCompression done = CompressEntry(writeMethod_, source, currentEntrySize_, sink, buffers);
  source.Close();
  switch (done.outcome) {
    case EntryCompression::kDone:
    case EntryCompression::kStopped:  // the caller sees the flag
      break;
    case EntryCompression::kReadFailed:
      return kResultReadFailed;
    case EntryCompression::kWriteFailed:
    case EntryCompression::kFailed:
      return kResultWriteFailed;
  }
  if (offset + done.produced > kMaxOffset) return kResultWriteFailed;
  entry.compressedSize = done.produced;
  // The table must describe the stream exactly, even when the source
  // changed size after it was measured.
  if (done.outcome == EntryCompression::kDone) entry.unpackedSize = done.consumed;
  return kResultSuccess;
}

int PackageArchive::WriteTableAndTrailer(File& file) {
  std::vector<unsigned char> bytes;
  for (int j = 0; j < entryCount_ && !IsCancelled(); ++j) {
    const PackageEntry& entry = entries_[j];
    format::AppendRecord({static_cast<int32_t>(entry.dataOffset), static_cast<int32_t>(entry.unpackedSize),
                          static_cast<int32_t>(entry.compressedSize), ToUtf16(entry.name)},
                         &bytes);
  }
  return WriteTableEndAndSum(file, &bytes, kMaxOffset);
}

// Appends `*bytes` (the table), the count, version and marker, then the
// checksum and the position, which must lie at or below `largestPosition`.
int PackageArchive::WriteTableEndAndSum(File& file, std::vector<unsigned char>* bytes,
                                        int64_t largestPosition) {
  format::AppendTableEnd(entryCount_, writeMethod_, bytes);
  if (!file.Write(bytes->data(), bytes->size())) return kResultWriteFailed;

  // The checksum covers everything written so far, the stub image included.
  int64_t end = file.Position();
  FileView written(file);
  format::ByteSum byteSum;
  if (end < 0 || !format::SumPrefix(written, end, &byteSum)) return kResultWriteFailed;
  if (!file.Seek(end)) return kResultWriteFailed;
  const uint32_t sum = byteSum.Value();

  int64_t positionOffset = end + format::kChecksumSize;
  if (positionOffset > largestPosition) return kResultWriteFailed;
  unsigned char tail[format::kChecksumSize + format::kPositionSize];
  format::EncodeSumAndPosition(sum, positionOffset, tail);
  if (!file.Write(tail, sizeof tail)) return kResultWriteFailed;
  return kResultArchiveWritten;
}

}  // namespace sfx
