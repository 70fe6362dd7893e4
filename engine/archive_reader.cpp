// The reader half of PackageArchive: finding and checking the trailer,
// reading the table, extracting entries.
#include <algorithm>
#include <vector>

#include "common/folder_chain.h"
#include "common/text.h"
#include "engine/package_archive.h"
#include "engine/package_format.h"

namespace sfx {

namespace {

// Holds the end of the archive file in memory, growing towards the start on
// demand, so that the trailer and the table are parsed from one or a few
// reads instead of one read per field.
class TailWindow {
 public:
  TailWindow(File& file, int64_t length) : file_(file), length_(length), start_(length) {}

  // Makes bytes [offset, length) available; false if offset is before the
  // file's start or reading fails.
  bool Cover(int64_t offset) {
    if (offset < 0) return false;
    if (offset >= start_) return true;
    int64_t grow = std::max<int64_t>(start_ - offset, std::max<int64_t>(length_ - start_, 65536));
    int64_t newStart = std::max<int64_t>(0, start_ - grow);
    std::vector<unsigned char> front(static_cast<size_t>(start_ - newStart));
    if (!file_.Seek(newStart) || !file_.ReadExact(front.data(), front.size())) return false;
    front.insert(front.end(), bytes_.begin(), bytes_.end());
    bytes_.swap(front);
    start_ = newStart;
    return true;
  }
  // Pointer to `size` bytes at `offset`, or null when they are not inside
  // the file.
  const unsigned char* At(int64_t offset, int64_t size) {
    if (offset < 0 || size < 0 || offset + size > length_ || !Cover(offset)) return nullptr;
    return bytes_.data() + (offset - start_);
  }

 private:
  File& file_;
  int64_t length_;
  int64_t start_;
  std::vector<unsigned char> bytes_;
};

}  // namespace

int PackageArchive::LoadTable(bool verifyChecksum) {
  for (PackageEntry& entry : entries_) entry = PackageEntry{};
  entryCount_ = 0;
  report_ = LoadReport{};

  File file = File::OpenRead(archivePath_);
  if (!file.IsOpen()) return Fail(LoadIssue::kCannotOpen, kResultCannotOpenArchive);
  int64_t length = file.Length();
  if (length < 0) return Fail(LoadIssue::kCannotOpen, kResultCannotOpenArchive);
  TailWindow tail(file, length);

  // The marker search covers the last 9999 bytes, or the whole file when it
  // is shorter; the first match from the end wins.
  int64_t lastDistance = std::min<int64_t>(format::kLastMarkerDistance, length);
  if (!tail.Cover(length - lastDistance)) return Fail(LoadIssue::kNoMarker, kResultNoMarker);
  int64_t marker = -1;
  for (int64_t d = format::kFirstMarkerDistance; d <= lastDistance; ++d) {
    const unsigned char* at = tail.At(length - d, format::kMarkerSize);
    if (format::MatchesUnits(at, format::kMarker, 10)) {
      marker = length - d;
      break;
    }
  }
  if (marker < 0) return Fail(LoadIssue::kNoMarker, kResultNoMarker);

  int64_t checksumOffset = marker + format::kMarkerSize;
  if (verifyChecksum) {
    const unsigned char* field = tail.At(checksumOffset, format::kChecksumSize);
    if (!field) return Fail(LoadIssue::kChecksumMismatch, kResultChecksumMismatch);
    report_.storedChecksum = format::ParseDigits(field, format::kChecksumDigits);
    uint32_t actual = 0;
    if (!format::SumFilePrefix(file, checksumOffset, &actual))
      return Fail(LoadIssue::kChecksumMismatch, kResultChecksumMismatch);
    report_.computedChecksum = actual;
    if (report_.storedChecksum != actual)
      return Fail(LoadIssue::kChecksumMismatch, kResultChecksumMismatch);
  }

  int64_t positionOffset = checksumOffset + format::kChecksumSize;
  const unsigned char* position = tail.At(positionOffset, format::kPositionSize);
  report_.positionOffset = positionOffset;
  if (position) report_.storedPosition = format::ParseDigits(position, format::kPositionDigits);
  if (!position || report_.storedPosition != positionOffset)
    return Fail(LoadIssue::kPositionMismatch, kResultPositionMismatch);

  int64_t cursor = marker - format::kVersionSize;
  const unsigned char* version = tail.At(cursor, format::kVersionSize);
  if (!version || !format::MatchesUnits(version, format::kVersion, 4))
    return Fail(LoadIssue::kBadVersion, kResultNoMarker);

  cursor -= format::kCountSize;
  const unsigned char* countField = tail.At(cursor, format::kCountSize);
  if (!countField) return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
  int32_t count = format::GetInt32(countField);
  if (count == 0) return Fail(LoadIssue::kEmptyTable, kResultEmptyTable);
  if (count < 0 || count > kMaxEntries) return Fail(LoadIssue::kDamagedTable, kResultNoMarker);

  // Records backwards: name length, name, compressed size, unpacked size,
  // data offset.
  std::array<PackageEntry, kMaxEntries> loaded;
  for (int k = count - 1; k >= 0; --k) {
    cursor -= 4;
    const unsigned char* p = tail.At(cursor, 4);
    if (!p) return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
    int32_t nameLength = format::GetInt32(p);
    if (nameLength < 1 || nameLength > kMaxNameLength)
      return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
    cursor -= 2 * nameLength;
    const unsigned char* name = tail.At(cursor, 2 * nameLength);
    if (!name) return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
    std::u16string units(static_cast<size_t>(nameLength), u'\0');
    for (int32_t u = 0; u < nameLength; ++u)
      units[u] = static_cast<char16_t>(name[2 * u] | (name[2 * u + 1] << 8));
    cursor -= 12;
    const unsigned char* sizes = tail.At(cursor, 12);
    if (!sizes) return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
    PackageEntry& entry = loaded[k];
    entry.name = FromUtf16(units.data(), units.size());
    entry.dataOffset = format::GetInt32(sizes);
    entry.unpackedSize = format::GetInt32(sizes + 4);
    entry.compressedSize = format::GetInt32(sizes + 8);
  }
  // Every stream must lie between the start of the file and the table.
  for (int k = 0; k < count; ++k) {
    const PackageEntry& entry = loaded[k];
    if (entry.dataOffset < 0 || entry.compressedSize < 0 ||
        int64_t{entry.dataOffset} + entry.compressedSize > cursor)
      return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
  }
  for (int k = 0; k < count; ++k) entries_[k] = std::move(loaded[k]);
  entryCount_ = count;
  return kResultSuccess;
}

std::wstring PackageArchive::GetEntryName(int index) {
  if (LoadTable(false) != kResultSuccess || index < 0 || index >= entryCount_) return {};
  return entries_[index].name;
}

std::wstring PackageArchive::GetAppName() {
  static const std::wstring kAppNameMark = L".AppNameFile";
  if (LoadTable(false) != kResultSuccess) return {};
  for (int k = entryCount_ - 1; k >= 0; --k) {
    size_t at = entries_[k].name.find(kAppNameMark);
    if (at != std::wstring::npos) return entries_[k].name.substr(0, at);
  }
  return {};
}

int64_t PackageArchive::GetUnpackedSize() {
  if (LoadTable(false) != kResultSuccess) return 0;
  int64_t total = 0;
  for (int k = 0; k < entryCount_; ++k)
    if (IsRegularEntryName(entries_[k].name)) total += entries_[k].unpackedSize;
  return total;
}

int64_t PackageArchive::GetPackedSize() {
  if (LoadTable(false) != kResultSuccess) return 0;
  int64_t total = 0;
  for (int k = 0; k < entryCount_; ++k)
    if (IsRegularEntryName(entries_[k].name)) total += entries_[k].compressedSize;
  return total;
}

// Steps shared by ExtractAll and ExtractEntry: the folder gets its trailing
// backslash and the table is loaded afresh.
int PackageArchive::PrepareExtraction(std::wstring* folder) {
  if (folder->empty() || folder->back() != L'\\') folder->push_back(L'\\');
  return LoadTable(false);
}

int PackageArchive::ExtractAll(const std::wstring& destination, ProgressCallback callback,
                               void* context) {
  std::wstring folder = destination;
  int loaded = PrepareExtraction(&folder);
  if (loaded != kResultSuccess) return loaded;
  storedCallback_ = callback;
  storedContext_ = context;
  File archive = File::OpenRead(archivePath_);
  if (!archive.IsOpen()) return kResultReadFailed;

  bool anyFailed = false;
  int64_t packedAfter = 0;  // compressed sizes of the entries after k
  for (int k = entryCount_ - 1; k >= 0 && !IsCancelled(); --k) {
    if (callback) callback(kProgressEntryStart, &entries_[k], context);
    if (IsRegularEntryName(entries_[k].name)) {
      if (ExtractEntryTo(archive, k, folder, packedAfter) == kResultSuccess) {
        if (callback) callback(kProgressEntryDone, &entries_[k], context);
      } else {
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
  File archive = File::OpenRead(archivePath_);
  if (!archive.IsOpen()) return kResultReadFailed;
  if (index < 0 || index >= entryCount_) return kResultWriteFailed;
  int64_t packedAfter = 0;
  for (int k = index + 1; k < entryCount_; ++k) packedAfter += entries_[k].compressedSize;
  return ExtractEntryTo(archive, index, folder, packedAfter);
}

// Inflates entry `index` into `folder` (which ends in a backslash). A name
// that would leave the folder, an output file that cannot be written, or a
// stream that is damaged or ends early fails as 1005; a cancelled entry stops
// early and counts as extracted, so callers learn of it from the flag.
int PackageArchive::ExtractEntryTo(File& archive, int index, const std::wstring& folder,
                                   int64_t packedAfter) {
  const PackageEntry& entry = entries_[index];
  if (!format::IsSafeEntryName(entry.name)) return kResultWriteFailed;
  std::wstring outputPath = folder + entry.name;
  size_t cut = LastSeparator(outputPath);
  if (cut != std::wstring::npos) CreateFolderChain(outputPath.substr(0, cut));
  File output = File::Create(outputPath);
  if (!output.IsOpen()) return kResultWriteFailed;
  if (!archive.Seek(entry.dataOffset)) return kResultWriteFailed;

  stream_ = z_stream{};
  stream_.next_out = outBuffer_.data();
  stream_.avail_out = static_cast<uInt>(outBuffer_.size());
  currentEntrySize_ = entry.compressedSize;
  if (inflateInit_(&stream_, "1.1.4", static_cast<int>(sizeof(z_stream))) != Z_OK)
    return kResultWriteFailed;

  bool writeFailed = false;
  auto flushOutput = [&]() -> size_t {
    size_t produced = outBuffer_.size() - stream_.avail_out;
    if (produced > 0 && !output.Write(outBuffer_.data(), produced)) writeFailed = true;
    stream_.next_out = outBuffer_.data();
    stream_.avail_out = static_cast<uInt>(outBuffer_.size());
    return produced;
  };

  int status = Z_OK;
  while (!IsCancelled() && !writeFailed) {
    if (stream_.avail_in == 0) {
      size_t got = 0;
      if (!archive.Read(inBuffer_.data(), inBuffer_.size(), &got) || got == 0) break;
      stream_.next_in = inBuffer_.data();
      stream_.avail_in = static_cast<uInt>(got);
    }
    status = inflate(&stream_, Z_NO_FLUSH);
    flushOutput();
    if (status != Z_OK) break;
    if (storedCallback_) {
      ReportPercent(stream_.total_in, storedCallback_, storedContext_);
      int64_t consumed = packedAfter + static_cast<int64_t>(stream_.total_in);
      storedCallback_(kProgressPackedBytes, &consumed, storedContext_);
    }
  }
  while (status == Z_OK && !writeFailed) {
    status = inflate(&stream_, Z_FINISH);
    if (flushOutput() == 0) break;
  }
  inflateEnd(&stream_);
  output.Close();
  if (writeFailed) return kResultWriteFailed;
  if (status != Z_STREAM_END && !IsCancelled()) return kResultWriteFailed;
  return kResultSuccess;
}

}  // namespace sfx
