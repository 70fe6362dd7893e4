#include "tools/sfxpack/commands.h"

#include <string>
#include <vector>

#include "builder/list_file.h"
#include "common/file_layer.h"
#include "common/whole_file.h"
#include "engine/package_archive.h"
#include "engine/package_assembly.h"
#include "tools/sfxpack/console.h"

namespace sfx::pack {

namespace {

int OnProgress(int code, const void* data, void* context) {
  if (code == kProgressSourceBytes || code == kProgressPackedBytes)
    static_cast<ProgressBar*>(context)->Update(*static_cast<const int64_t*>(data));
  return 0;
}

std::wstring Describe(const PackageArchive& archive, int code) {
  const LoadReport& report = archive.LastLoadReport();
  switch (report.issue) {
    case LoadIssue::kNone:
      return L"sound";
    case LoadIssue::kCannotOpen:
      return L"the file cannot be opened";
    case LoadIssue::kNoMarker:
      return L"no package marker in the last 9999 bytes (not a package, or cut short)";
    case LoadIssue::kBadVersion:
      return L"the format version is not 1.10";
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
  }
  return L"load failed with code " + std::to_wstring(code);
}

int ExitFor(const PackageArchive& archive) {
  return archive.LastLoadReport().issue == LoadIssue::kCannotOpen ? kExitInput : kExitDamaged;
}

}  // namespace

int BuildCommand(const std::wstring& listFile, const std::wstring& stubPath,
                 const std::wstring& outPath, const std::wstring& splashPath, int jobs) {
  std::wstring text;
  switch (ReadListFile(listFile, &text)) {
    case ListFileStatus::kRead:
      break;
    case ListFileStatus::kMissing:
      PrintError(L"missing list file: " + listFile);
      return kExitInput;
    case ListFileStatus::kReadError:
      PrintError(L"error while reading " + listFile);
      return kExitInput;
    case ListFileStatus::kOutOfMemory:
      PrintError(L"not enough memory for " + listFile);
      return kExitInput;
  }
  std::vector<uint8_t> stub;
  if (!ReadWholeFile(stubPath, &stub)) {
    PrintError(L"cannot read the stub " + stubPath);
    return kExitInput;
  }
  if (!splashPath.empty()) {
    std::vector<uint8_t> gif;
    if (!ReadWholeFile(splashPath, &gif) || gif.empty()) {
      PrintError(L"cannot read the splash image " + splashPath + L" (missing, unreadable or empty)");
      return kExitInput;
    }
    const pe::PeResult stored = StoreSplash(&stub, gif);
    if (stored != pe::PeResult::kOk) {
      PrintError(L"cannot store the splash image in " + stubPath + L": " +
                 pe::DescribePeResult(stored));
      return kExitInput;
    }
  }
  PackageArchive archive;
  std::wstring target = ApplyListText(text, archive);
  if (!outPath.empty()) target = outPath;
  if (target.empty()) {
    PrintError(L"the list file has no target= line; give --out");
    return kExitNothingToPack;
  }
  if (archive.GetEntryCount() == 0) {
    PrintError(L"the list file names no file that can be packed");
    return kExitNothingToPack;
  }
  int64_t total = archive.RefreshSizes();
  archive.SetWriteJobs(jobs);
  int result;
  {
    ProgressBar bar(L"packing", total);
    result = AssemblePackage(archive, stub.data(), stub.size(), target, &OnProgress, &bar, L"");
  }
  if (result != kResultSuccess) {
    PrintError(result == kResultReadFailed
                   ? L"a listed file could not be read while packing; no package written"
                   : L"cannot write " + target + L"; no package written");
    return result == kResultReadFailed ? kExitInput : kExitWriteFailed;
  }
  Print(L"wrote " + target + L" (" + std::to_wstring(archive.GetEntryCount()) + L" entries)");
  return kExitOk;
}

int ListCommand(const std::wstring& package) {
  PackageArchive archive(package);
  int code = archive.LoadTable(false);
  if (code != kResultSuccess) {
    PrintError(package + L": " + Describe(archive, code));
    return ExitFor(archive);
  }
  Print(L"  #   unpacked compressed  name");
  for (int i = 0; i < archive.GetEntryCount(); ++i) {
    const PackageEntry& entry = archive.Entry(i);
    wchar_t line[64];
    swprintf(line, 64, L"%3d %10d %10d  ", i, entry.unpackedSize, entry.compressedSize);
    Print(line + entry.name +
          (PackageArchive::IsRegularEntryName(entry.name) ? L"" : L"  (special, not extracted)"));
  }
  std::wstring appName = archive.GetAppName();
  Print(L"application name: " + (appName.empty() ? L"(none)" : appName));
  int setup = archive.Entry(0).name.find(L"ShowReadMe") != std::wstring::npos ? 1 : 0;
  Print(L"starts: " + (setup < archive.GetEntryCount() ? archive.Entry(setup).name : L"(none)") +
        (setup == 1 ? L" (entry 0 is the read-me)" : L""));
  return kExitOk;
}

int VerifyCommand(const std::wstring& package) {
  PackageArchive archive(package);
  int code = archive.LoadTable(true);
  if (code != kResultSuccess) {
    PrintError(package + L": " + Describe(archive, code));
    return ExitFor(archive);
  }
  Print(package + L": sound, " + std::to_wstring(archive.GetEntryCount()) +
        L" entries, checksum " + std::to_wstring(archive.LastLoadReport().computedChecksum));
  return kExitOk;
}

int ExtractCommand(const std::wstring& package, const std::wstring& folder) {
  PackageArchive archive(package);
  int code = archive.LoadTable(false);
  if (code != kResultSuccess) {
    PrintError(package + L": " + Describe(archive, code));
    return ExitFor(archive);
  }
  int result;
  {
    ProgressBar bar(L"extracting", archive.GetPackedSize());
    result = archive.ExtractAll(folder, &OnProgress, &bar);
  }
  if (result != kResultSuccess) {
    PrintError(L"one or more entries could not be extracted into " + folder +
               L" (unsafe name, damaged data or a file that cannot be written)");
    return kExitWriteFailed;
  }
  Print(L"extracted into " + folder);
  return kExitOk;
}

}  // namespace sfx::pack
