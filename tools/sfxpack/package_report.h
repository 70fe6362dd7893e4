// What sfxpack says about a package: the reason a load failed in words, and
// the facts a pipeline reads as one JSON document (list --json, verify --json).
#pragma once
#include <string>
#include <vector>

#include "engine/package_archive.h"

namespace sfx::pack {

// Why a load gave `code`, for a person.
std::wstring DescribeLoad(const LoadReport& report, int code);

// Why an entry was not extracted, for a person.
std::wstring DescribeEntryProblem(EntryProblem problem);

struct PackageFacts {
  int verifiedCode = 0;   // LoadTable with the byte sum checked
  LoadReport verified;    // its report: sums, signature, the problem
  int tableCode = 0;      // LoadTable without the sum: entries readable
  LoadReport table;       // its report
  std::vector<PackageEntry> entries;
  std::wstring appName;   // empty when there is none
  int setupIndex = -1;    // the entry the package starts; -1 when none
  bool splash = false;    // the stub carries a splash image
};

// Loads `package` once and checks its sum: what list and verify report, as
// text or JSON.
PackageFacts GatherFacts(const std::wstring& package);

// The facts as one JSON document (UTF-8, final newline). Members: package,
// verdict ("sound", "damaged" or "unreadable"), problem (text or null),
// checksum {stored, computed} (numbers or null), signed, certificateTable
// ({offset, size} or null), splash, applicationName (text or null),
// setupEntry ({index, name} or null), entries [{index, name, unpackedSize,
// compressedSize, dataOffset, extracted}].
std::string FactsJson(const std::wstring& package, const PackageFacts& facts);

}  // namespace sfx::pack
