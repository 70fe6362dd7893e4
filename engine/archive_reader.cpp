// The reader half of PackageArchive: finding and checking the trailer,
// reading the table, answering questions about the entries.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "engine/entry_names.h"
#include "engine/package_archive.h"
#include "engine/package_format.h"
#include "engine/pe_image.h"

namespace sfx {

namespace {

bool HoldsPeSignature(ByteSource& source, uint32_t offset) {
  unsigned char bytes[4];
  return source.ReadAt(offset, bytes, sizeof bytes) && std::memcmp(bytes, pe::kPeSignature, 4) == 0;
}

// Holds the end of the archive in memory, growing towards the start on
// demand, so that the trailer and the table are parsed from one or a few
// reads instead of one read per field. `end` is where the archive must end:
// the file's length, or the start of a signed package's certificate table.
class TailWindow : public format::ArchiveBytes {
 public:
  TailWindow(ByteSource& source, int64_t end) : source_(source), end_(end), start_(end) {}

  // Makes bytes [offset, end) available; false if offset is before the
  // file's start or reading fails.
  bool Cover(int64_t offset) {
    if (offset < 0) return false;
    if (offset >= start_) return true;
    int64_t grow = std::max<int64_t>(start_ - offset, std::max<int64_t>(end_ - start_, 65536));
    int64_t newStart = std::max<int64_t>(0, start_ - grow);
    std::vector<unsigned char> front(static_cast<size_t>(start_ - newStart));
    if (!source_.ReadAt(newStart, front.data(), front.size())) return false;
    front.insert(front.end(), bytes_.begin(), bytes_.end());
    bytes_.swap(front);
    start_ = newStart;
    return true;
  }
  // Pointer to `size` bytes at `offset`, or null when they are not all
  // before the end.
  const unsigned char* At(int64_t offset, int64_t size) override {
    if (offset < 0 || size < 0 || offset > end_ || size > end_ - offset || !Cover(offset))
      return nullptr;
    return bytes_.data() + (offset - start_);
  }

 private:
  ByteSource& source_;
  int64_t end_;
  int64_t start_;
  std::vector<unsigned char> bytes_;
};

static_assert(format::kMaxNameUnits == kMaxNameLength, "the table and the writer agree on names");

// Zero bytes that may stand between a signed package's trailer and its
// certificate table, which begins on an 8-byte boundary.
constexpr int64_t kMaxSignatureAlignment = 7;

}  // namespace

int PackageArchive::LoadTable(bool verifyChecksum) {
  Parse();
  int result = parsed_.result;
  report_ = parsed_.report;
  if (verifyChecksum && parsed_.checksumOffset >= 0) {
    report_.storedChecksum = parsed_.storedChecksum;
    if (TakeSum()) report_.computedChecksum = parsed_.sum;
    if (!parsed_.sumTaken || parsed_.storedChecksum != parsed_.sum) {
      report_.issue = LoadIssue::kChecksumMismatch;
      result = kResultChecksumMismatch;
    }
  }
  entryCount_ = result == kResultSuccess ? parsed_.count : 0;
  return result;
}

void PackageArchive::Parse() {
  if (parsed_.done) return;
  parsed_.done = true;
  if (!source_) source_ = FileSource::Open(archivePath_);
  parsed_.result = source_ ? ParseTrailerAndTable()
                           : Fail(LoadIssue::kCannotOpen, kResultCannotOpenArchive);
  if (parsed_.result != kResultSuccess) parsed_.count = 0;
}

// The byte sum of everything before the checksum field, taken once. In a
// signed package the header's CheckSum and certificate-table entry count as
// zero: signing rewrites them, and the writer wrote them as zero.
bool PackageArchive::TakeSum() {
  if (parsed_.sumTaken) return true;
  format::ByteSum sum;
  if (!format::SumPrefix(*source_, parsed_.checksumOffset, &sum)) return false;
  if (parsed_.report.isSigned) {
    const struct {
      size_t offset, size;
    } kFields[] = {{parsed_.signatureFields.checkSumOffset, pe::kCheckSumSize},
                   {parsed_.signatureFields.certificateEntryOffset, pe::kCertificateEntrySize}};
    for (const auto& field : kFields) {
      unsigned char bytes[8];
      if (static_cast<int64_t>(field.offset + field.size) > parsed_.checksumOffset ||
          !source_->ReadAt(static_cast<int64_t>(field.offset), bytes, field.size))
        return false;
      sum.Remove(bytes, field.size);
    }
  }
  parsed_.sum = sum.Value();
  parsed_.sumTaken = true;
  return true;
}

int PackageArchive::ParseTrailerAndTable() {
  ByteSource& source = *source_;
  const int64_t length = source.Length();
  if (length < 0) return Fail(LoadIssue::kCannotOpen, kResultCannotOpenArchive);
  LoadReport& report = parsed_.report;

  // A signed package ends with its certificate table, which the signature
  // does not cover: the archive is looked for only before it.
  int64_t end = length;
  unsigned char headers[pe::kHeaderWindow];
  const size_t headerBytes = static_cast<size_t>(std::min<int64_t>(length, sizeof headers));
  if (!source.ReadAt(0, headers, headerBytes)) return Fail(LoadIssue::kCannotOpen, kResultCannotOpenArchive);
  pe::SignatureFields& signature = parsed_.signatureFields;
  const pe::SignatureSearch search = pe::FindSignatureFields(headers, headerBytes, &signature);
  if (search == pe::SignatureSearch::kDamaged || (search == pe::SignatureSearch::kHeaderBeyondWindow &&
                                                  HoldsPeSignature(source, signature.peHeaderOffset)))
    return Fail(LoadIssue::kDamagedProgramHeaders, kResultNoMarker);
  if (search == pe::SignatureSearch::kFound && signature.NamesCertificateTable()) {
    report.isSigned = true;
    report.certificateTableOffset = signature.certificateTableOffset;
    report.certificateTableSize = signature.certificateTableSize;
    if (signature.certificateTableOffset > length ||
        signature.certificateTableSize > length - signature.certificateTableOffset ||
        signature.certificateTableSize < 8)
      return Fail(LoadIssue::kBadCertificateTable, kResultNoMarker);
    end = signature.certificateTableOffset;
  }
  TailWindow tail(source, end);

  // The marker search covers the last 9999 bytes before the end, or all of
  // them when there are fewer; the first match from the end wins.
  int64_t lastDistance = std::min<int64_t>(format::kLastMarkerDistance, end);
  if (!tail.Cover(end - lastDistance)) return Fail(LoadIssue::kNoMarker, kResultNoMarker);
  int64_t marker = -1;
  for (int64_t d = format::kFirstMarkerDistance; d <= lastDistance; ++d) {
    if (format::IsMarker(tail.At(end - d, format::kMarkerSize))) {
      marker = end - d;
      break;
    }
  }
  if (marker < 0) return Fail(LoadIssue::kNoMarker, kResultNoMarker);
  const format::Trailer trailer = format::DecodeTrailer(tail, marker);

  if (report.isSigned) {
    // Only alignment may stand between the trailer and the signature.
    const int64_t gap = end - trailer.end;
    const unsigned char* padding = gap >= 0 && gap <= kMaxSignatureAlignment ? tail.At(trailer.end, gap) : nullptr;
    if (!padding) return Fail(LoadIssue::kTrailerApartFromSignature, kResultNoMarker);
    for (int64_t i = 0; i < gap; ++i)
      if (padding[i] != 0) return Fail(LoadIssue::kTrailerApartFromSignature, kResultNoMarker);
  }

  parsed_.checksumOffset = trailer.checksumOffset;
  parsed_.storedChecksum = trailer.storedChecksum;
  report.positionOffset = trailer.positionOffset;
  report.storedPosition = trailer.storedPosition;
  if (trailer.storedPosition < 0 || trailer.storedPosition != trailer.positionOffset)
    return Fail(LoadIssue::kPositionMismatch, kResultPositionMismatch);
  if (!trailer.versionMatches) return Fail(LoadIssue::kBadVersion, kResultNoMarker);
  if (!trailer.hasCount) return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
  const int32_t count = trailer.count;
  parsed_.method = trailer.method;
  if (count == 0) return Fail(LoadIssue::kEmptyTable, kResultEmptyTable);
  if (trailer.method == format::EntryMethod::kSolidLzma) {
    if (count < 0 || count > kMaxSolidEntries) return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
    return UseSolidTable(tail, trailer.tableEnd, count);
  }
  if (count < 0 || count > kMaxEntries) return Fail(LoadIssue::kDamagedTable, kResultNoMarker);

  // Records backwards from the count.
  entries_.assign(static_cast<size_t>(count), PackageEntry{});
  int64_t cursor = trailer.tableEnd;
  for (int k = count - 1; k >= 0; --k) {
    format::EntryRecord record;
    if (!format::DecodeRecordBefore(tail, &cursor, &record)) return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
    PackageEntry& entry = entries_[k];
    entry.name = FromUtf16(record.name.data(), record.name.size());
    entry.dataOffset = record.dataOffset;
    entry.unpackedSize = record.unpackedSize;
    entry.compressedSize = record.compressedSize;
  }
  // Every stream must lie between the start of the file and the table.
  for (int k = 0; k < count; ++k) {
    const PackageEntry& entry = entries_[k];
    if (entry.dataOffset < 0 || entry.compressedSize < 0 ||
        int64_t{entry.dataOffset} + entry.compressedSize > cursor)
      return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
  }
  parsed_.count = count;
  return kResultSuccess;
}

// The tables of a solid package, checked by their codec; each entry's
// compressed size is its share of its group's packed bytes.
int PackageArchive::UseSolidTable(format::ArchiveBytes& bytes, int64_t tableEnd, int count) {
  format::SolidTable table;
  if (!format::DecodeSolidTable(bytes, tableEnd, count, &table)) return Fail(LoadIssue::kDamagedTable, kResultNoMarker);
  entries_.assign(static_cast<size_t>(count), PackageEntry{});
  for (int k = 0; k < count; ++k) {
    const format::SolidEntryRecord& record = table.entries[static_cast<size_t>(k)];
    PackageEntry& entry = entries_[static_cast<size_t>(k)];
    entry.name = FromUtf16(record.name.data(), record.name.size());
    entry.unpackedSize = record.unpackedSize;
    entry.group = static_cast<int>(record.group);
    entry.groupOffset = record.groupOffset;
    entry.crc = record.crc;
    entry.x86Filtered = (record.flags & format::kSolidX86Filtered) != 0;
    entry.dataOffset = table.groups[record.group].dataOffset;
  }
  for (size_t g = 0; g < table.groups.size(); ++g) {
    const format::GroupRecord& group = table.groups[g];
    int64_t shared = 0;
    const std::vector<int>& members = table.members[g];
    for (size_t m = 0; m < members.size(); ++m) {
      PackageEntry& entry = entries_[static_cast<size_t>(members[m])];
      // The last member takes what the rounding left, so the shares add up;
      // none goes below zero.
      const int64_t left = group.packedSize - shared;
      int64_t share = left;
      if (m + 1 < members.size() && group.unpackedSize > 0)
        share = std::min<int64_t>(left, static_cast<int64_t>(static_cast<double>(group.packedSize) *
                                                             static_cast<double>(entry.unpackedSize) /
                                                             static_cast<double>(group.unpackedSize)));
      entry.compressedSize = share;
      shared += entry.compressedSize;
    }
  }
  groups_ = std::move(table.groups);
  groupMembers_ = std::move(table.members);
  parsed_.count = count;
  return kResultSuccess;
}

std::wstring PackageArchive::GetEntryName(int index) {
  if (LoadTable(false) != kResultSuccess || index < 0 || index >= entryCount_) return {};
  return entries_[index].name;
}

std::wstring PackageArchive::GetAppName() {
  if (LoadTable(false) != kResultSuccess) return {};
  for (int k = entryCount_ - 1; k >= 0; --k) {
    size_t at = entries_[k].name.find(kAppNameMarker);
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

}  // namespace sfx
