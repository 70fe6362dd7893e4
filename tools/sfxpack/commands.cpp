/*
 * Carries out the build, list, verify and extract commands, turning the outcome of the engine
 * calls into printed text and a process exit code. A build reads the list text, loads the stub
 * into memory, adds the splash to those bytes, fills an archive from the list and only then
 * assembles the package, so a bad list, stub or splash ends it before assembly begins. List and
 * verify each work from one GatherFacts result but judge different codes in it, while extraction
 * loads an archive of its own.
 */
#include "tools/sfxpack/commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/file_layer.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/whole_file.h"
#include "engine/list_file.h"
#include "engine/entry_names.h"
#include "engine/package_archive.h"
#include "engine/package_assembly.h"
#include "tools/sfxpack/console.h"
#include "tools/sfxpack/package_report.h"

namespace sfx::pack {

namespace {

// `context` must be the ProgressBar handed over beside this callback. `data` is read as an int64_t
// byte count for these two codes alone; other codes are ignored without touching the pointer.
int OnProgress(int code, const void* data, void* context) {
  if (code == kProgressSourceBytes || code == kProgressPackedBytes)
    static_cast<ProgressBar*>(context)->Update(*static_cast<const int64_t*>(data));
  return 0;
}

std::wstring Describe(const PackageArchive& archive, int code) {
  return DescribeLoad(archive.LastLoadReport(), code);
}

// Why a list cannot be packed, for the message beside the path.
std::wstring Reason(ListProblem problem) {
  // kNone leaves the switch and gets the empty text below it.
  switch (problem) {
    case ListProblem::kNone:
      break;
    case ListProblem::kUnreadableFile:
      return L"missing or unreadable";
    case ListProblem::kRefusedName:
      return L"its entry name cannot be stored (a device name, a character names cannot "
             L"hold, a level ending in a dot or blank, or over 1000 characters)";
    case ListProblem::kTooManyFiles:
      return L"more than 512 files are listed (the lzma method holds 1048576); this one is the "
             L"first too many";
    case ListProblem::kFileTooLarge:
      return L"2 GiB or larger; a zlib package stores 32-bit sizes (the lzma method holds larger files)";
    case ListProblem::kBadRoot:
      return L"its root line is missing or is not a leading folder of its path";
    case ListProblem::kUnknownMethod:
      return L"names no known method (zlib or lzma)";
    case ListProblem::kNameClash:
      return L"two different files whose entry names differ at most in letter case; unpacked "
             L"on Windows, one would overwrite the other";
  }
  return L"";
}

// The whole of standard input, decoded as a list file is.
bool ReadStandardInput(std::wstring* text) {
  // Must come before the first fread: in text mode Windows turns CR-LF into LF and takes a Ctrl-Z
  // byte for the end of input, so the decoder would not get the list's real bytes.
  SetBinaryStandardInput();
  std::string bytes;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, got);
  // fread returns 0 at the end of input and on an error alike. Without this test a list cut short
  // by an error would be packed as if it were whole.
  if (std::ferror(stdin)) return false;
  *text = DecodeListBytes(bytes.data(), bytes.size());
  return true;
}

// The list text from the file `listFile`, or from standard input for "-";
// kExitOk or the exit code after printing why not.
int ReadList(const std::wstring& listFile, std::wstring* text) {
  if (listFile == L"-") {
    if (ReadStandardInput(text)) return kExitOk;
    PrintError(L"error while reading the list from standard input");
    return kExitInput;
  }
  switch (ReadListFile(listFile, text)) {
    case ListFileStatus::kRead:
      return kExitOk;
    case ListFileStatus::kMissing:
      PrintError(L"missing list file: " + listFile);
      break;
    case ListFileStatus::kReadError:
      PrintError(L"error while reading " + listFile);
      break;
    case ListFileStatus::kOutOfMemory:
      PrintError(L"not enough memory for " + listFile);
      break;
  }
  return kExitInput;
}

// A package that cannot be opened counts as unreadable input (3), any other issue as damage (4).
int ExitFor(const LoadReport& report) {
  return report.issue == LoadIssue::kCannotOpen ? kExitInput : kExitDamaged;
}

int ExitFor(const PackageArchive& archive) { return ExitFor(archive.LastLoadReport()); }

}  // namespace

int BuildCommand(const std::wstring& listFile, const std::wstring& stubPath,
                 const std::wstring& outPath, const std::wstring& splashPath, int jobs,
                 const std::optional<format::EntryMethod>& method) {
  std::wstring text;
  const int read = ReadList(listFile, &text);
  // ReadList has already printed the reason, so the code alone is passed on.
  if (read != kExitOk) return read;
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
    // Works on the stub's bytes in memory, not on the file. The vector may be reallocated here, so
    // its data() and size() are taken later, at the assembly call.
    const pe::PeResult stored = StoreSplash(&stub, gif);
    if (stored != pe::PeResult::kOk) {
      PrintError(L"cannot store the splash image in " + stubPath + L": " +
                 pe::DescribePeResult(stored));
      return kExitInput;
    }
  }
  PackageArchive archive;
  ListOutcome list = ApplyListText(text, archive, method ? &*method : nullptr);
  if (list.problem != ListProblem::kNone) {
    // A clash is between two files, so both paths are named, as in "a.txt and A.txt: two different
    // files..."; the other problems concern one path.
    const std::wstring paths = list.problem == ListProblem::kNameClash
                                   ? list.earlierPath + L" and " + list.path
                                   : list.path;
    PrintError(paths + L": " + Reason(list.problem) + L"; no package written");
    // An unreadable listed file is an input failure (3); the remaining problems mean the list
    // itself is refused (7).
    return list.problem == ListProblem::kUnreadableFile ? kExitInput : kExitListRefused;
  }
  // --out wins over the list's target= line. An empty target is tested before the entry count, so
  // a list lacking both is reported for its target.
  std::wstring target = outPath.empty() ? list.target : outPath;
  if (target.empty()) {
    PrintError(L"the list file has no target= line; give --out");
    return kExitNothingToPack;
  }
  if (archive.GetEntryCount() == 0) {
    PrintError(L"the list file names no file that can be packed");
    return kExitNothingToPack;
  }
  // The bar's percentage is a share of this total, so it is worked out before packing starts.
  int64_t total = archive.RefreshSizes();
  archive.SetWriteJobs(jobs);
  int result;
  {
    // The inner scope destroys the bar before anything else is printed. Its destructor clears the
    // line on standard error; otherwise a message would land behind the half-drawn bar.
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
  // Last line, in sha256sum's form, so a pipeline can keep it and check it.
  std::array<uint8_t, 32> digest;
  // The digest is taken from the file read back, not from the bytes in memory, so it describes
  // what is on disk. When this read fails, the command returns 5 although the package has been
  // written.
  if (!FileSha256(target, &digest)) {
    PrintError(L"cannot read " + target + L" back for its SHA-256");
    return kExitWriteFailed;
  }
  // PrintUtf8 escapes nothing and adds no newline, so both are done here. A line break in the path
  // would otherwise split the checksum line in two.
  PrintUtf8(ToHex(digest) + "  " + WideToUtf8(EscapeControls(target)) + "\n");
  return kExitOk;
}

int ListCommand(const std::wstring& package, bool json) {
  const PackageFacts facts = GatherFacts(package);
  if (json) {
    PrintUtf8(FactsJson(package, facts));
    return facts.tableCode == kResultSuccess ? kExitOk : ExitFor(facts.verified);
  }
  // The text listing depends on tableCode alone, so entries are still shown when the table loads
  // but verifiedCode reports a failure.
  if (facts.tableCode != kResultSuccess) {
    PrintError(package + L": " + DescribeLoad(facts.table, facts.tableCode));
    return ExitFor(facts.table);
  }
  Print(L"  #   unpacked compressed  name");
  for (size_t i = 0; i < facts.entries.size(); ++i) {
    const PackageEntry& entry = facts.entries[i];
    wchar_t line[64];
    // Even the longest values fit in 64 units: 11 for the index, 20 for each size and 4 blanks
    // make 55, plus the terminator. The name is appended outside the buffer, so its length does
    // not matter here.
    swprintf(line, 64, L"%3d %10lld %10lld  ", static_cast<int>(i), static_cast<long long>(entry.unpackedSize),
             static_cast<long long>(entry.compressedSize));
    Print(line + entry.name +
          (IsRegularEntryName(entry.name) ? L"" : L"  (special, not extracted)"));
  }
  Print(L"application name: " + (facts.appName.empty() ? L"(none)" : facts.appName));
  // A negative setupIndex means that no entry is started, so the sign is tested before the cast to
  // size_t would turn it into a huge index.
  Print(L"starts: " +
        (facts.setupIndex >= 0 ? facts.entries[static_cast<size_t>(facts.setupIndex)].name : L"(none)") +
        (facts.setupIndex == 1 ? L" (entry 0 is the read-me)" : L""));
  return kExitOk;
}

int VerifyCommand(const std::wstring& package, bool json) {
  const PackageFacts facts = GatherFacts(package);
  if (json) {
    PrintUtf8(FactsJson(package, facts));
    // Text and JSON output judge the same verifiedCode, so the choice of format does not change
    // the exit code.
    return facts.verifiedCode == kResultSuccess ? kExitOk : ExitFor(facts.verified);
  }
  const LoadReport& report = facts.verified;
  if (facts.verifiedCode != kResultSuccess) {
    PrintError(package + L": " + DescribeLoad(report, facts.verifiedCode));
    return ExitFor(report);
  }
  Print(package + L": sound, " + std::to_wstring(facts.entries.size()) + L" entries, checksum " +
        std::to_wstring(report.computedChecksum));
  if (report.isSigned)
    Print(L"signed: certificate table of " + std::to_wstring(report.certificateTableSize) +
          L" bytes at offset " + std::to_wstring(report.certificateTableOffset) +
          L", right after the archive (checking the signature itself needs a signing tool)");
  else
    Print(L"not signed");
  return kExitOk;
}

int ExtractCommand(const std::wstring& package, const std::wstring& folder) {
  PackageArchive archive(package);
  int code = archive.LoadTable(false);
  // A table that fails to load ends the command before ExtractAll is given the folder.
  if (code != kResultSuccess) {
    PrintError(package + L": " + Describe(archive, code));
    return ExitFor(archive);
  }
  int result;
  {
    // Scoped as in the build, so that the bar's line is cleared before a message is printed.
    ProgressBar bar(L"extracting", archive.GetPackedSize());
    result = archive.ExtractAll(folder, &OnProgress, &bar);
  }
  if (result != kResultSuccess) {
    const EntryFailure& failure = archive.FirstFailure();
    // When a single entry failed, its index, name and problem are printed. Otherwise the failure
    // lies with the package as a whole and the load report explains it. Both cases return 5.
    if (failure.failed())
      PrintError(L"entry " + std::to_wstring(failure.index) + L" (" + failure.name +
                 L") could not be extracted into " + folder + L": " +
                 DescribeEntryProblem(failure.problem));
    else
      PrintError(package + L": " + Describe(archive, result));
    return kExitWriteFailed;
  }
  Print(L"extracted into " + folder);
  return kExitOk;
}

}  // namespace sfx::pack
