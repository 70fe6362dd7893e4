/*
 * Turns what the engine finds in a package into sentences and one JSON document. GatherFacts loads
 * the table twice, with and without the sum, and collects entries, setup entry and splash from the
 * second load. FactsJson then takes its verdict, sums and signature from the first load and the
 * rest from the collected facts, so a damaged package can still list its entries. The two Describe
 * functions map engine codes to text.
 */
#include "tools/sfxpack/package_report.h"

#include <algorithm>

#include "common/file_layer.h"
#include "engine/entry_names.h"
#include "engine/package_assembly.h"
#include "tools/sfxpack/json_writer.h"

namespace sfx::pack {

namespace {

// A stub is a few hundred KiB; a package whose first entry starts further
// in is not read whole just to look for a splash.
constexpr int64_t kMaxStubBytes = 64 << 20;

// The stub is taken to be all bytes before the first entry's data, and those are searched in
// memory. False also covers a package with no entries, an offset outside the limit and a failed
// read, so it does not prove that a splash is absent.
bool StubHasSplash(const std::wstring& package, const std::vector<PackageEntry>& entries) {
  if (entries.empty()) return false;
  // The lowest offset counts, whatever the table's order: with data at 900000 and 700000, the
  // first 700000 bytes are read.
  int64_t stubEnd = entries[0].dataOffset;
  for (const PackageEntry& entry : entries) stubEnd = std::min<int64_t>(stubEnd, entry.dataOffset);
  // Checked before the cast and the allocation, so a negative offset never becomes a huge size and
  // the buffer stays within 64 MiB.
  if (stubEnd <= 0 || stubEnd > kMaxStubBytes) return false;
  std::vector<uint8_t> stub(static_cast<size_t>(stubEnd));
  File file = File::OpenRead(package, Sharing::kReadOnly);
  return file.IsOpen() && file.ReadAt(0, stub.data(), stub.size()) &&
         HasSplash(stub.data(), stub.size());
}

// A negative value stands for a sum that was not obtained and becomes null; 0 is a real sum and
// stays a number.
void NumberOrNull(JsonWriter& json, int64_t value) {
  if (value >= 0) json.Number(value);
  else json.Null();
}

}  // namespace

// The issue picks the sentence, and the code is used only when no case matches.
std::wstring DescribeLoad(const LoadReport& report, int code) {
  switch (report.issue) {
    case LoadIssue::kNone:
      return L"sound";
    case LoadIssue::kCannotOpen:
      return L"the file cannot be opened";
    case LoadIssue::kNoMarker:
      return L"no package marker in the last 9999 bytes (not a package, or cut short)";
    case LoadIssue::kBadVersion:
      return L"the format version is not one this reader knows (1.10, 1.20, 1.21, 2.00)";
    case LoadIssue::kPositionMismatch:
      return L"position mismatch: the trailer says " + std::to_wstring(report.storedPosition) +
             L", it begins at " + std::to_wstring(report.positionOffset) +
             L" (the package was cut or changed)";
    case LoadIssue::kChecksumMismatch:
      return L"checksum mismatch: stored " + std::to_wstring(report.storedChecksum) +
             L", computed " + std::to_wstring(report.computedChecksum);
    case LoadIssue::kEmptyTable:
      return L"the entry table is empty";
    case LoadIssue::kDamagedTable:
      return L"the entry table is damaged";
    case LoadIssue::kBadCertificateTable:
      return L"the program header names a certificate table the file does not hold";
    case LoadIssue::kDamagedProgramHeaders:
      return L"the program headers are damaged or lie beyond the first 4 KiB";
    case LoadIssue::kTrailerApartFromSignature:
      return L"signed, but the archive does not end where the signature begins "
             L"(something was added before the signature or hidden in it)";
  }
  // The switch has no default, so an issue without a case ends here and still shows its number.
  return L"load failed with code " + std::to_wstring(code);
}

// Each text reads as the end of a sentence about the entry, hence "its name" and "its data"; a
// value without a case gives the general last line.
std::wstring DescribeEntryProblem(EntryProblem problem) {
  switch (problem) {
    case EntryProblem::kNone:
      return L"extracted";
    case EntryProblem::kUnsafeName:
      return L"its name would leave the folder or cannot be written (absolute, \"..\", or a device "
             L"name)";
    case EntryProblem::kCannotCreate:
      return L"its file or a folder above it cannot be created";
    case EntryProblem::kReadFailed:
      return L"the package cannot be read at its data";
    case EntryProblem::kDamagedStream:
      return L"its compressed data is damaged";
    case EntryProblem::kLongerThanDeclared:
      return L"its data unpacks to more than the table says";
    case EntryProblem::kShorterThanDeclared:
      return L"its data unpacks to less than the table says";
    case EntryProblem::kWriteFailed:
      return L"writing its file failed (disk full?)";
    case EntryProblem::kNoMemory:
      return L"not enough memory to unpack it";
  }
  return L"not extracted";
}

// When the second load fails too, the facts keep their defaults: no entries, no name, setup index
// -1 and no splash. Both codes and reports are filled in either way.
PackageFacts GatherFacts(const std::wstring& package) {
  PackageFacts facts;
  PackageArchive archive(package);
  facts.verifiedCode = archive.LoadTable(true);
  // Copied before the next load, since LastLoadReport is asked again after it.
  facts.verified = archive.LastLoadReport();
  // The table is parsed once; this second load only skips the sum, so a
  // package whose sum is wrong still shows its entries.
  facts.tableCode = archive.LoadTable(false);
  facts.table = archive.LastLoadReport();
  if (facts.tableCode != kResultSuccess) return facts;
  for (int i = 0; i < archive.GetEntryCount(); ++i) facts.entries.push_back(archive.Entry(i));
  facts.appName = archive.GetAppName();
  // The first entry's name decides which entry is the setup. Reading entries[0] relies on a
  // successful load giving at least one entry.
  const int setup = SetupEntryIndex(facts.entries[0].name);
  // An index past the table counts as no setup entry: with 3 entries, 2 is kept and 3 becomes -1.
  // FactsJson indexes entries by this value after checking only that it is not negative.
  facts.setupIndex = setup < static_cast<int>(facts.entries.size()) ? setup : -1;
  facts.splash = StubHasSplash(package, facts.entries);
  return facts;
}

std::string FactsJson(const std::wstring& package, const PackageFacts& facts) {
  const LoadReport& report = facts.verified;
  // Soundness rests on the load that checks the sum; tableCode plays no part in the verdict.
  const bool sound = facts.verifiedCode == kResultSuccess;
  JsonWriter json;
  json.BeginObject();
  json.Key("package").String(package);
  // A file that could not be opened is told apart from one that was opened and failed a check.
  json.Key("verdict").String(sound ? L"sound"
                              : report.issue == LoadIssue::kCannotOpen ? L"unreadable"
                                                                       : L"damaged");
  json.Key("problem");
  if (sound) json.Null();
  else json.String(DescribeLoad(report, facts.verifiedCode));
  json.Key("checksum").BeginObject();
  json.Key("stored");
  NumberOrNull(json, report.storedChecksum);
  json.Key("computed");
  NumberOrNull(json, report.computedChecksum);
  json.EndObject();
  json.Key("signed").Bool(report.isSigned);
  json.Key("certificateTable");
  if (report.isSigned) {
    json.BeginObject();
    json.Key("offset").Number(report.certificateTableOffset);
    json.Key("size").Number(report.certificateTableSize);
    json.EndObject();
  } else {
    json.Null();
  }
  json.Key("splash").Bool(facts.splash);
  json.Key("applicationName");
  if (facts.appName.empty()) json.Null();
  else json.String(facts.appName);
  json.Key("setupEntry");
  if (facts.setupIndex >= 0) {
    json.BeginObject();
    json.Key("index").Number(facts.setupIndex);
    json.Key("name").String(facts.entries[static_cast<size_t>(facts.setupIndex)].name);
    json.EndObject();
  } else {
    json.Null();
  }
  // Written even when the table could not be read, so a consumer then finds an empty array rather
  // than a missing member.
  json.Key("entries").BeginArray();
  for (size_t i = 0; i < facts.entries.size(); ++i) {
    const PackageEntry& entry = facts.entries[i];
    json.BeginObject();
    json.Key("index").Number(static_cast<int64_t>(i));
    json.Key("name").String(entry.name);
    json.Key("unpackedSize").Number(entry.unpackedSize);
    json.Key("compressedSize").Number(entry.compressedSize);
    json.Key("dataOffset").Number(entry.dataOffset);
    // Judged from the name alone; it does not say that the entry was unpacked or that its data is
    // intact.
    json.Key("extracted").Bool(IsRegularEntryName(entry.name));
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text();
}

}  // namespace sfx::pack
