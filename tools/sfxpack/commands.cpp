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
#include "tools/sfxpack/new_files_output.h"
#include "tools/sfxpack/package_report.h"

namespace sfx::pack {

namespace {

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
  switch (problem) {
    case ListProblem::kNone:
      break;
    case ListProblem::kUnreadableFile:
      return L"missing or unreadable";
    case ListProblem::kRefusedName:
      return L"its entry name cannot be stored (a device name, a character names cannot "
             L"hold, a level ending in a dot or blank, or over 1000 characters)";
    case ListProblem::kTooManyFiles:
      return L"more than 512 files are listed; this one is the first too many";
    case ListProblem::kFileTooLarge:
      return L"2 GiB or larger; a package stores 32-bit sizes";
    case ListProblem::kBadRoot:
      return L"its root line is missing or is not a leading folder of its path";
    case ListProblem::kUnknownMethod:
      return L"names no known method (zlib or lzma)";
    case ListProblem::kNameClash:
      return L"two different files whose entry names differ at most in letter case; unpacked "
             L"on Windows, one would overwrite the other";
    case ListProblem::kFolderLoop:
      return L"a link that leads back to a folder above it; links are followed, so the folder "
             L"would never end";
    case ListProblem::kListLine:
    case ListProblem::kTargetIsInput:
    case ListProblem::kTargetInFolder:
      break;  // said with more than a path (RefusalText)
  }
  return L"";
}

std::wstring Reason(ListLineIssue issue) {
  switch (issue) {
    case ListLineIssue::kNone:
      break;
    case ListLineIssue::kUnknownKey:
      return L"no known key (filepath=, filepathroot=, folderpath=, folderpathroot=, target=, "
             L"method=) starts the line; a line starting with # or ; is a comment";
    case ListLineIssue::kStrayRoot:
      return L"a root line that follows no filepath= or folderpath= line";
    case ListLineIssue::kLoneLineFeed:
      return L"a line ends with a line feed alone; lines end with CR (CR LF)";
    case ListLineIssue::kTextAfterLastLine:
      return L"text after the last CR; the last line needs its line end too";
    case ListLineIssue::kLinesAfterEnd:
      return L"text after the blank line that ends the list";
    case ListLineIssue::kNotUtf8:
      return L"not UTF-8 text (UTF-16, a legacy code page, or a zero byte)";
  }
  return L"";
}

// What a refused list says, after "error: ".
std::wstring RefusalText(const std::wstring& listFile, const ListOutcome& list) {
  switch (list.problem) {
    case ListProblem::kListLine:
      return (listFile == L"-" ? std::wstring(L"standard input") : listFile) + L" line " +
             std::to_wstring(list.line) + L": " + Reason(list.lineIssue) +
             L"; the list is not read as written";
    case ListProblem::kTargetIsInput:
      return L"the package " + list.path + L" is the listed file " + list.earlierPath +
             L"; writing it would destroy that input";
    case ListProblem::kTargetInFolder:
      return L"the package " + list.path + L" lies in the listed folder " + list.earlierPath +
             L"; the next build would pack it";
    case ListProblem::kNameClash:
      return list.earlierPath + L" and " + list.path + L": " + Reason(list.problem);
    case ListProblem::kUnreadableFile:
      return list.path + L": " + Reason(list.problem) + L" (" + WhyCannotRead(list.path) + L")";
    default:
      return list.path + L": " + Reason(list.problem);
  }
}

// What went wrong writing the package, and the exit code for it.
int ReportBuildFailure(const PackageArchive& archive, int result, const std::wstring& target) {
  const WriteFailure& failure = archive.LastWriteFailure();
  const std::wstring because = failure.reason.empty() ? L"" : L" (" + failure.reason + L")";
  switch (failure.problem) {
    case WriteProblem::kPackageTooLarge:
      PrintError(L"the package would pass 2 GiB, the most a package can hold (its offsets are "
                 L"32-bit); no package written, " + target + L" is as it was");
      return kExitListRefused;
    case WriteProblem::kTemporaryFolder:
      PrintError(L"cannot write a temporary file in the temporary folder " + failure.path +
                 L" (full, or not writable: set TMPDIR or TMP to another); no package written");
      return kExitWriteFailed;
    case WriteProblem::kCreateFailed:
      PrintError(L"cannot create the new package's file beside " + target + because +
                 L"; no package written");
      return kExitWriteFailed;
    case WriteProblem::kWriteFailed:
      PrintError(L"cannot write the new package beside " + target + because + L"; no package written, " +
                 target + L" is as it was");
      return kExitWriteFailed;
    case WriteProblem::kReplaceFailed:
      PrintError(L"cannot put the new package in the place of " + target + because +
                 L"; " + target + L" is as it was");
      return kExitWriteFailed;
    case WriteProblem::kNone:
      break;
  }
  if (result == kResultReadFailed) {
    PrintError(L"a listed file could not be read while packing; no package written");
    return kExitInput;
  }
  PrintError(L"cannot write " + target + L"; no package written");
  return kExitWriteFailed;
}

// The whole of standard input, decoded as a list file is.
bool ReadStandardInput(std::wstring* text, int* notUtf8Line) {
  SetBinaryStandardInput();
  std::string bytes;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, got);
  if (std::ferror(stdin)) return false;
  *text = DecodeListBytes(bytes.data(), bytes.size(), notUtf8Line);
  return true;
}

// The list text from the file `listFile`, or from standard input for "-";
// kExitOk or the exit code after printing why not.
int ReadList(const std::wstring& listFile, std::wstring* text, int* notUtf8Line) {
  if (listFile == L"-") {
    if (ReadStandardInput(text, notUtf8Line)) return kExitOk;
    PrintError(L"error while reading the list from standard input");
    return kExitInput;
  }
  switch (ReadListFile(listFile, text, notUtf8Line)) {
    case ListFileStatus::kRead:
      return kExitOk;
    case ListFileStatus::kMissing:
      PrintError(L"missing list file: " + listFile + L" (" + WhyCannotRead(listFile) + L")");
      break;
    case ListFileStatus::kReadError:
      PrintError(L"cannot read the list file " + listFile + L" (" + WhyCannotRead(listFile) + L")");
      break;
    case ListFileStatus::kOutOfMemory:
      PrintError(L"not enough memory for " + listFile);
      break;
  }
  return kExitInput;
}

int ExitFor(const LoadReport& report) {
  return report.issue == LoadIssue::kCannotOpen ? kExitInput : kExitDamaged;
}

int ExitFor(const PackageArchive& archive) { return ExitFor(archive.LastLoadReport()); }

}  // namespace

int BuildCommand(const std::wstring& listFile, const std::wstring& stubPath,
                 const std::wstring& outPath, const std::wstring& splashPath, int jobs,
                 const std::optional<format::EntryMethod>& method) {
  std::wstring text;
  int notUtf8Line = 0;
  const int read = ReadList(listFile, &text, &notUtf8Line);
  if (read != kExitOk) return read;
  std::vector<uint8_t> stub;
  if (!ReadWholeFile(stubPath, &stub)) {
    PrintError(L"cannot read the stub " + stubPath + L" (" + WhyCannotRead(stubPath) + L")");
    return kExitInput;
  }
  if (!splashPath.empty()) {
    std::vector<uint8_t> gif;
    if (!ReadWholeFile(splashPath, &gif) || gif.empty()) {
      PrintError(L"cannot read the splash image " + splashPath + L" (" +
                 (gif.empty() && IsExistingFile(splashPath) && CanRead(splashPath) ? std::wstring(L"empty")
                                                                                   : WhyCannotRead(splashPath)) +
                 L")");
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
  ListOutcome list = ApplyListText(text, archive, notUtf8Line);
  std::wstring target = outPath.empty() ? list.target : outPath;
  // Nothing is opened for writing before the target is known not to be an input.
  if (list.problem == ListProblem::kNone && !target.empty()) list = CheckListTarget(archive, target);
  if (list.problem != ListProblem::kNone) {
    PrintError(RefusalText(listFile, list) + L"; no package written");
    return list.problem == ListProblem::kUnreadableFile ? kExitInput : kExitListRefused;
  }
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
  if (method) archive.SetEntryMethod(*method);  // over the list's method= line
  int result;
  {
    ProgressBar bar(L"packing", total);
    result = AssemblePackage(archive, stub.data(), stub.size(), target, &OnProgress, &bar, L"");
  }
  if (result != kResultSuccess) return ReportBuildFailure(archive, result, target);
  Print(L"wrote " + target + L" (" + std::to_wstring(archive.GetEntryCount()) + L" entries)");
  // Last line, in sha256sum's form, so a pipeline can keep it and check it.
  std::array<uint8_t, 32> digest;
  if (!FileSha256(target, &digest)) {
    PrintError(L"cannot read " + target + L" back for its SHA-256");
    return kExitWriteFailed;
  }
  PrintUtf8(ToHex(digest) + "  " + WideToUtf8(EscapeControls(target)) + "\n");
  return kExitOk;
}

int ListCommand(const std::wstring& package, bool json) {
  const PackageFacts facts = GatherFacts(package);
  if (json) {
    PrintUtf8(FactsJson(package, facts));
    return facts.tableCode == kResultSuccess ? kExitOk : ExitFor(facts.verified);
  }
  if (facts.tableCode != kResultSuccess) {
    PrintError(package + L": " + DescribeLoad(facts.table, facts.tableCode));
    return ExitFor(facts.table);
  }
  Print(L"  #   unpacked compressed  name");
  for (size_t i = 0; i < facts.entries.size(); ++i) {
    const PackageEntry& entry = facts.entries[i];
    wchar_t line[64];
    swprintf(line, 64, L"%3d %10d %10d  ", static_cast<int>(i), entry.unpackedSize, entry.compressedSize);
    Print(line + entry.name +
          (IsRegularEntryName(entry.name) ? L"" : L"  (special, not extracted)"));
  }
  Print(L"application name: " + (facts.appName.empty() ? L"(none)" : facts.appName));
  Print(L"starts: " +
        (facts.setupIndex >= 0 ? facts.entries[static_cast<size_t>(facts.setupIndex)].name : L"(none)") +
        (facts.setupIndex == 1 ? L" (entry 0 is the read-me)" : L""));
  return kExitOk;
}

int VerifyCommand(const std::wstring& package, bool json) {
  const PackageFacts facts = GatherFacts(package);
  if (json) {
    PrintUtf8(FactsJson(package, facts));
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

namespace {

// The first regular entry (in table order) whose file, or a folder above
// it, is in the way: an existing file (unless `replaceFiles`), a link, or
// anything that is not a plain file or folder. Empty when there is none;
// `*why` says what stands there.
std::wstring FirstInTheWay(const PackageArchive& archive, const std::wstring& folder, bool replaceFiles,
                           std::wstring* why) {
  // Named the way this system writes paths: entry names keep backslashes.
#ifdef _WIN32
  const wchar_t separator = L'\\';
#else
  const wchar_t separator = L'/';
#endif
  const std::wstring prefix =
      folder.empty() || folder.back() == L'\\' || folder.back() == L'/' ? folder : folder + separator;
  for (int i = 0; i < archive.GetEntryCount(); ++i) {
    std::wstring name = archive.Entry(i).name;
    if (!IsRegularEntryName(name) || !IsSafeEntryName(name)) continue;
    for (wchar_t& c : name)
      if (c == L'\\') c = separator;
    for (size_t cut = name.find(separator); ; cut = name.find(separator, cut + 1)) {
      const bool last = cut == std::wstring::npos;
      const std::wstring path = prefix + (last ? name : name.substr(0, cut));
      const PathKind kind = LookUpNotFollowed(path);
      if (kind == PathKind::kLink) *why = L"a link stands there; extract never follows links";
      else if (kind == PathKind::kOther) *why = L"something other than a file or folder stands there";
      else if (last && kind == PathKind::kFolder) *why = L"a folder stands there";
      else if (last && kind == PathKind::kFile && !replaceFiles)
        *why = L"the file exists; extract creates new files only (--overwrite replaces files)";
      else if (!last && kind == PathKind::kFile) *why = L"a file stands where a folder is needed";
      else if (kind == PathKind::kNothing) break;  // nothing below a missing folder can be in the way
      else if (last) break;
      else continue;
      return path;
    }
  }
  return L"";
}

}  // namespace

int ExtractCommand(const std::wstring& package, const std::wstring& folder, bool replaceFiles) {
  PackageArchive archive(package);
  // The whole package is checked, byte sum included, before anything is written.
  int code = archive.LoadTable(true);
  if (code != kResultSuccess) {
    PrintError(package + L": " + Describe(archive, code) + L"; nothing extracted");
    return ExitFor(archive);
  }
  std::wstring why;
  const std::wstring inTheWay = FirstInTheWay(archive, folder, replaceFiles, &why);
  if (!inTheWay.empty()) {
    PrintError(inTheWay + L": " + why + L"; nothing extracted");
    return kExitWriteFailed;
  }
  NewFilesOutput output(replaceFiles);
  archive.SetOutput(output);
  int result;
  {
    ProgressBar bar(L"extracting", archive.GetPackedSize());
    result = archive.ExtractAll(folder, &OnProgress, &bar);
  }
  if (result != kResultSuccess) {
    const EntryFailure& failure = archive.FirstFailure();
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
