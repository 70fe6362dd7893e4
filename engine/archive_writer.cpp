// The writer half of PackageArchive.
#include <vector>

#include "common/folder_listing.h"
#include "common/text.h"
#include "engine/entry_compression_queue.h"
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

AddResult PackageArchive::TryAddFile(const std::wstring& listedPath, const std::wstring& listedRoot) {
  const std::wstring path = WithBackslashes(listedPath);
  const std::wstring root = WithBackslashes(listedRoot);
  for (int i = 0; i < entryCount_; ++i)
    if (EqualsNoCase(entries_[i].sourcePath, path)) return AddResult::kAlreadyListed;
  if (entryCount_ >= kMaxEntries) return AddResult::kTableFull;
  std::wstring name = NameBelowRoot(path, root);
  if (name.empty()) return AddResult::kNotBelowRoot;
  if (ToUtf16(name).size() > static_cast<size_t>(kMaxNameLength)) return AddResult::kNameTooLong;
  if (!IsSafeEntryName(name)) return AddResult::kUnsafeName;
  File source = File::OpenRead(path);
  int64_t length = source.IsOpen() ? source.Length() : -1;
  if (length < 0) return AddResult::kCannotOpen;
  if (length > kMaxOffset) return AddResult::kTooLarge;
  PackageEntry& entry = entries_[entryCount_];
  entry.unpackedSize = static_cast<int32_t>(length);
  entry.sourcePath = path;
  entry.name = std::move(name);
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
  if (!ListFolderInNameOrder(folder, &items)) return AddProblem{AddResult::kCannotOpen, folder};
  for (const FolderItem& item : items)
    if (item.isFolder && !item.name.empty() && item.name[0] != L'.')
      note(AddFolder(folder + L"\\" + item.name, root, excludedName, excludedPath));
  for (const FolderItem& item : items) {
    const std::wstring path = folder + L"\\" + item.name;
    if (item.isFolder || EqualsNoCase(item.name, excludedName) || EqualsNoCase(path, excludedPath))
      continue;
    AddResult result = TryAddFile(path, root);
    if (result != AddResult::kAlreadyListed) note(AddProblem{result, path});
  }
  return first;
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

// Compresses one source into the package as a zlib stream (level 6, default
// window, memory level and strategy) and records its offset and sizes.
int PackageArchive::WriteEntryData(File& file, int index, File& source, int64_t sizesBefore,
                                   ProgressCallback callback, void* context) {
  PackageEntry& entry = entries_[index];
  int64_t offset = file.Position();
  if (offset < 0 || offset > kMaxOffset) return kResultWriteFailed;  // past what the format holds
  entry.dataOffset = static_cast<int32_t>(offset);

  stream_ = z_stream{};
  stream_.avail_out = static_cast<uInt>(outBuffer_.size());
  stream_.next_out = outBuffer_.data();
  currentEntrySize_ = source.Length();
  if (!BeginEntryStream(&stream_)) return kResultWriteFailed;

  // Writes what deflate produced; returns how many bytes that was, -1 on error.
  auto flushOutput = [&]() -> int64_t {
    size_t produced = outBuffer_.size() - stream_.avail_out;
    if (produced > 0 && !file.Write(outBuffer_.data(), produced)) return -1;
    stream_.next_out = outBuffer_.data();
    stream_.avail_out = static_cast<uInt>(outBuffer_.size());
    return static_cast<int64_t>(produced);
  };

  bool fileError = false;
  bool sourceError = false;  // unreadable, or grown past what the format holds
  while (!IsCancelled()) {
    if (stream_.avail_in == 0) {
      size_t got = 0;
      if (!source.Read(inBuffer_.data(), inBuffer_.size(), &got) ||
          static_cast<int64_t>(stream_.total_in) + static_cast<int64_t>(got) > kMaxOffset) {
        sourceError = true;
        break;
      }
      stream_.next_in = inBuffer_.data();
      stream_.avail_in = static_cast<uInt>(got);
      if (got == 0) break;
    }
    int status = deflate(&stream_, Z_NO_FLUSH);
    if (flushOutput() < 0) { fileError = true; break; }
    if (status != Z_OK) break;
    if (callback) {
      ReportPercent(stream_.total_in, callback, context);
      int64_t consumed = sizesBefore + static_cast<int64_t>(stream_.total_in);
      callback(kProgressSourceBytes, &consumed, context);
    }
  }
  source.Close();
  while (!fileError && !sourceError && !IsCancelled()) {
    int status = deflate(&stream_, Z_FINISH);
    int64_t written = flushOutput();
    if (written < 0) fileError = true;
    if (written <= 0 || status != Z_OK) break;
  }
  int64_t compressed = static_cast<int64_t>(stream_.total_out);
  int64_t packed = static_cast<int64_t>(stream_.total_in);
  deflateEnd(&stream_);
  if (sourceError) return kResultReadFailed;
  if (fileError || offset + compressed > kMaxOffset) return kResultWriteFailed;
  entry.compressedSize = static_cast<int32_t>(compressed);
  // The table must describe the stream exactly, even when the source
  // changed size after it was measured.
  if (!IsCancelled()) entry.unpackedSize = static_cast<int32_t>(packed);
  return kResultSuccess;
}

int PackageArchive::WriteTableAndTrailer(File& file) {
  std::vector<unsigned char> bytes;
  for (int j = 0; j < entryCount_ && !IsCancelled(); ++j) {
    const PackageEntry& entry = entries_[j];
    format::AppendRecord({entry.dataOffset, entry.unpackedSize, entry.compressedSize, ToUtf16(entry.name)},
                         &bytes);
  }
  format::AppendTableEnd(entryCount_, &bytes);
  if (!file.Write(bytes.data(), bytes.size())) return kResultWriteFailed;

  // The checksum covers everything written so far, the stub image included.
  int64_t end = file.Position();
  FileView written(file);
  format::ByteSum byteSum;
  if (end < 0 || !format::SumPrefix(written, end, &byteSum)) return kResultWriteFailed;
  if (!file.Seek(end)) return kResultWriteFailed;
  const uint32_t sum = byteSum.Value();

  int64_t positionOffset = end + format::kChecksumSize;
  if (positionOffset > kMaxOffset) return kResultWriteFailed;
  unsigned char tail[format::kChecksumSize + format::kPositionSize];
  format::EncodeSumAndPosition(sum, positionOffset, tail);
  if (!file.Write(tail, sizeof tail)) return kResultWriteFailed;
  return kResultArchiveWritten;
}

}  // namespace sfx
