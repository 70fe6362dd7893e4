// The writer half of PackageArchive.
#include <vector>

#include "common/folder_listing.h"
#include "common/text.h"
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
  std::wstring name = NameBelowRoot(path, root);
  if (name.empty()) return AddResult::kNotBelowRoot;
  // Every listed path is an entry of its own: a link or another path to a
  // file packed already included, since the unpacked tree must hold it too.
  // Only the same path listed again for the same name (in any letter case
  // where the system says it is the same file) is one entry.
  auto sameListing = [&](int i) {
    return EqualsNoCase(entries_[i].name, name) && EqualsNoCase(entries_[i].sourcePath, path);
  };
  for (int i = 0; i < entryCount_; ++i)
    if (sameListing(i) && entries_[i].sourcePath == path) return AddResult::kAlreadyListed;
  if (ToUtf16(name).size() > static_cast<size_t>(kMaxNameLength)) return AddResult::kNameTooLong;
  // Checked before the open: on Windows, opening a device name opens the device.
  if (!IsSafeEntryName(name)) return AddResult::kUnsafeName;
  File source = File::OpenRead(path);
  SourceRecord record;
  record.listedPath = listedPath;
  record.identityKnown = source.IsOpen() && source.Identity(&record.identity);
  for (int i = 0; i < entryCount_; ++i) {
    const SourceRecord& earlier = sources_[static_cast<size_t>(i)];
    if (sameListing(i) && record.identityKnown && earlier.identityKnown &&
        earlier.identity == record.identity)
      return AddResult::kAlreadyListed;
  }
  if (entryCount_ >= kMaxEntries) return AddResult::kTableFull;
  int64_t length = source.IsOpen() ? source.Length() : -1;
  if (length < 0) return AddResult::kCannotOpen;
  if (length > kMaxOffset) return AddResult::kTooLarge;
  // Two different files whose names differ only in case (from a case-sensitive
  // folder, or from two roots): Windows would unpack the second over the first.
  for (int i = 0; i < entryCount_; ++i) {
    if (EqualsNoCase(entries_[i].name, name)) {
      if (earlierPath) *earlierPath = sources_[static_cast<size_t>(i)].listedPath;
      return AddResult::kNameClash;
    }
  }
  PackageEntry& entry = entries_[entryCount_];
  entry.unpackedSize = static_cast<int32_t>(length);
  entry.sourcePath = path;
  entry.name = std::move(name);
  sources_.push_back(std::move(record));
  ++entryCount_;
  return AddResult::kAdded;
}

AddProblem PackageArchive::AddFolder(const std::wstring& folder, const std::wstring& root,
                                     const std::wstring& excludedName) {
  std::vector<FileIdentity> above;
  return AddFolderBelow(folder, root, excludedName, &above);
}

AddProblem PackageArchive::AddFolderBelow(const std::wstring& folder, const std::wstring& root,
                                          const std::wstring& excludedName,
                                          std::vector<FileIdentity>* above) {
  AddProblem first;
  auto note = [&first](const AddProblem& problem) {
    if (first.ok() && !problem.ok()) first = problem;
  };
  // Links are followed: a folder reached again below itself would never end.
  FolderRecord record{folder, false, {}};
  record.identityKnown = PathIdentity(folder, &record.identity);
  if (record.identityKnown) {
    for (const FileIdentity& identity : *above)
      if (identity == record.identity) return AddProblem{AddResult::kFolderLoop, folder, {}};
  }
  // Subfolders first, then the folder's own files, each in NTFS name order
  // on every platform, so the same folder always gives the same table.
  std::vector<FolderItem> items;
  if (!ListFolderInNameOrder(folder, &items))
    return AddProblem{AddResult::kCannotOpen, folder, {}};
  walkedFolders_.push_back(record);
  if (record.identityKnown) above->push_back(record.identity);
  // Paths below keep the separator the folder was given with, so that a
  // message names them one way.
  const bool slashes = folder.find(L'/') != std::wstring::npos && folder.find(L'\\') == std::wstring::npos;
  const wchar_t separator = slashes ? L'/' : L'\\';
  for (const FolderItem& item : items)
    if (item.isFolder && !item.name.empty() && item.name[0] != L'.')
      note(AddFolderBelow(folder + separator + item.name, root, excludedName, above));
  for (const FolderItem& item : items) {
    const std::wstring path = folder + separator + item.name;
    if (item.isFolder || EqualsNoCase(item.name, excludedName)) continue;
    std::wstring earlierPath;
    AddResult result = TryAddFile(path, root, &earlierPath);
    if (result != AddResult::kAlreadyListed) note(AddProblem{result, path, earlierPath});
  }
  if (record.identityKnown) above->pop_back();
  return first;
}

TargetClash PackageArchive::CheckTarget(const std::wstring& target, std::wstring* input) const {
  FileIdentity identity;
  if (PathIdentity(target, &identity)) {
    for (const SourceRecord& source : sources_) {
      if (source.identityKnown && source.identity == identity) {
        *input = source.listedPath;
        return TargetClash::kIsInput;
      }
    }
  }
  const size_t cut = target.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return TargetClash::kNone;
  // The folder the target goes in; a root ("/", "C:\") keeps its separator.
  const bool root = cut == 0 || (cut == 2 && target[1] == L':');
  if (!PathIdentity(target.substr(0, root ? cut + 1 : cut), &identity)) return TargetClash::kNone;
  for (const FolderRecord& folder : walkedFolders_) {
    if (folder.identityKnown && folder.identity == identity) {
      *input = folder.path;
      return TargetClash::kInPackedFolder;
    }
  }
  return TargetClash::kNone;
}

int64_t PackageArchive::RefreshSizes() {
  int64_t total = 0;
  for (int i = 0; i < entryCount_; ++i) {
    uint64_t size = 0;
    if (FindFileSize(entries_[i].sourcePath, &size) && size <= static_cast<uint64_t>(kMaxOffset)) {
      entries_[i].unpackedSize = static_cast<int32_t>(size);
      total += static_cast<int64_t>(size);
    }
  }
  return total;
}

int PackageArchive::WriteArchive(File& file, ProgressCallback callback, void* context) {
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
  if (offset < 0) return kResultWriteFailed;
  if (offset > kMaxOffset) return PackageTooLarge();
  entry.dataOffset = static_cast<int32_t>(offset);
  currentEntrySize_ = source.Length();

  // Writes straight into the package and reports each step.
  class FileSink : public EntrySink {
   public:
    FileSink(PackageArchive& archive, File& file, int64_t sizesBefore, ProgressCallback callback,
             void* context)
        : archive_(archive), file_(file), sizesBefore_(sizesBefore), callback_(callback),
          context_(context) {}
    bool Write(const unsigned char* data, size_t size) override {
      if (file_.Write(data, size)) return true;
      archive_.TargetWriteFailed();
      return false;
    }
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
  if (offset + done.produced > kMaxOffset) return PackageTooLarge();
  entry.compressedSize = static_cast<int32_t>(done.produced);
  // The table must describe the stream exactly, even when the source
  // changed size after it was measured.
  if (done.outcome == EntryCompression::kDone) entry.unpackedSize = static_cast<int32_t>(done.consumed);
  return kResultSuccess;
}

int PackageArchive::WriteTableAndTrailer(File& file) {
  std::vector<unsigned char> bytes;
  for (int j = 0; j < entryCount_ && !IsCancelled(); ++j) {
    const PackageEntry& entry = entries_[j];
    format::AppendRecord({entry.dataOffset, entry.unpackedSize, entry.compressedSize, ToUtf16(entry.name)},
                         &bytes);
  }
  format::AppendTableEnd(entryCount_, writeMethod_, &bytes);
  if (!file.Write(bytes.data(), bytes.size())) return TargetWriteFailed();

  // The checksum covers everything written so far, the stub image included.
  int64_t end = file.Position();
  FileView written(file);
  format::ByteSum byteSum;
  if (end < 0 || !format::SumPrefix(written, end, &byteSum)) return kResultWriteFailed;
  if (!file.Seek(end)) return kResultWriteFailed;
  const uint32_t sum = byteSum.Value();

  int64_t positionOffset = end + format::kChecksumSize;
  if (positionOffset > kMaxOffset) return PackageTooLarge();
  unsigned char tail[format::kChecksumSize + format::kPositionSize];
  format::EncodeSumAndPosition(sum, positionOffset, tail);
  if (!file.Write(tail, sizeof tail)) return TargetWriteFailed();
  return kResultArchiveWritten;
}

int PackageArchive::PackageTooLarge() {
  NoteWriteFailure(WriteProblem::kPackageTooLarge, L"", L"");
  return kResultWriteFailed;
}

int PackageArchive::TargetWriteFailed() {
  NoteWriteFailure(WriteProblem::kWriteFailed, L"", LastSystemReason());
  return kResultWriteFailed;
}

}  // namespace sfx
