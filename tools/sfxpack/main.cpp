// sfxpack: builds, lists, verifies and extracts packages on build machines.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/file_layer.h"
#include "common/text.h"
#include "tools/sfxpack/commands.h"
#include "tools/sfxpack/console.h"
#include "tools/sfxpack/stub_choice.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const wchar_t kUsage[] =
    L"usage:\n"
    L"  sfxpack build LISTFILE [--stub STUB.exe | --arch win64|win32] [--splash IMAGE.gif]\n"
    L"                [--out PACKAGE] [--jobs N] [--method zlib|lzma]\n"
    L"      pack the files a list file names behind the stub; the package goes to\n"
    L"      the list file's target= path unless --out is given. LISTFILE - reads\n"
    L"      the list from standard input. --splash stores the GIF in the stub as\n"
    L"      sfxbuild does with TempSplashImage.gif (the package then checks its byte\n"
    L"      sum when it starts). Compresses on N threads (default: one per\n"
    L"      processor; the package is the same for any N). The same inputs give the\n"
    L"      same bytes on every run and platform: a listed folder is walked in name\n"
    L"      order as NTFS lists it. The last line printed is the package's SHA-256\n"
    L"      in sha256sum's form (\"HEX  PATH\"), for sha256sum -c. The stub is\n"
    L"      --stub, else the SFXPACK_STUB variable, else the one installed with\n"
    L"      sfxpack for --arch (default win64, x86_64; win32 is i686); --arch beside\n"
    L"      a named stub must match it. The first line printed names the stub.\n"
    L"      --method (or a method= line in the list) picks the entry compression:\n"
    L"      zlib (default) or lzma (solid groups, smaller, slower to build; more than\n"
    L"      512 files and files of 2 GiB and more; readers before version 2.00 refuse\n"
    L"      it)\n"
    L"  sfxpack list [--json] PACKAGE\n"
    L"      entries, sizes, application name, program started\n"
    L"  sfxpack verify [--json] PACKAGE\n"
    L"      check marker, version, position and checksum; say whether the package\n"
    L"      is signed (the signature itself is checked by a signing tool)\n"
    L"  --json: one JSON document on standard output, the same for list and\n"
    L"      verify: package, verdict (sound, damaged, unreadable), problem,\n"
    L"      checksum {stored, computed}, signed, certificateTable {offset, size},\n"
    L"      splash, applicationName, setupEntry {index, name}, entries [{index,\n"
    L"      name, unpackedSize, compressedSize, dataOffset, extracted}]; absent\n"
    L"      values are null. Exit code of verify: 0 only for a sound package; of\n"
    L"      list: 0 when the entries can be read\n"
    L"  sfxpack extract PACKAGE DIR\n"
    L"      extract the regular entries as the package itself would\n"
    L"  sfxpack --version\n"
    L"      print the version\n"
    L"exit codes: 0 ok, 2 usage, 3 input unreadable, 4 damaged package,\n"
    L"            5 write failed, 6 nothing to pack, 7 list refused (a name, size,\n"
    L"            count or root line a package cannot hold, or two files whose\n"
    L"            names differ only in letter case)";

// Returns the usage exit code so that callers can end with it directly. The text goes through
// PrintOwnLines because PrintError would show its line breaks as "<U+000A>".
int Usage(const std::wstring& problem) {
  if (!problem.empty()) sfx::pack::PrintError(problem);
  sfx::pack::PrintOwnLines(kUsage, true);
  return sfx::pack::kExitUsage;
}

// ParseJobs accepts at most three digits, so a limit above 999 needs its length test changed too.
constexpr int kMaxJobs = 256;

// The thread count of --jobs; 0 when the text is not a number in 1...kMaxJobs.
int ParseJobs(const std::wstring& text) {
  // The length limit keeps the value at 999 or less, so the sum below cannot overflow. "256" grows
  // as 2, 25, 256 and is accepted; "300" passes the digits but exceeds the limit. "0" also gives 0
  // and is thus refused, as is "0001" for its length.
  if (text.empty() || text.size() > 3) return 0;
  int value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    value = value * 10 + (c - L'0');
  }
  return value <= kMaxJobs ? value : 0;
}

// The stub a build packs, named on its first line; kExitOk or the exit code
// after saying why there is none.
int PickStub(const std::wstring& stubOption, const std::wstring& stubVariable,
             const std::wstring* archOption, std::wstring* stubPath) {
  using namespace sfx::pack;
  StubArch arch = StubArch::kWin64;
  // A null archOption means that --arch was not given and the default above stands. A value that
  // was given is checked even if it is empty.
  if (archOption && !ParseStubArch(*archOption, &arch))
    return Usage(L"--arch is win64 or win32, not " + *archOption);
  const std::wstring installed = InstalledStubPath(sfx::OwnModulePath(), SFX_STUBS_FROM_PROGRAM, arch);
  const StubChoice choice = ChooseStub(stubOption, stubVariable, installed, arch);
  // An empty path and a path without a file get different first messages, but both end with the
  // same advice and exit code 3.
  if (choice.path.empty() || !sfx::IsExistingFile(choice.path)) {
    PrintError(choice.path.empty() ? L"no stub: the folder of sfxpack itself is unknown"
                                   : L"no stub at " + choice.path + L" (" + choice.source + L")");
    PrintError(L"give --stub STUB.exe or set SFXPACK_STUB");
    return kExitInput;
  }
  StubArch built;
  // The order of the tests matters: `built` has no value until ReadStubArch succeeds, so it is
  // compared last. The check applies only to a named stub with --arch given; a stub whose
  // architecture cannot be read passes on to the build.
  if (archOption && choice.named && ReadStubArch(choice.path, &built) && built != arch) {
    return Usage(L"the stub " + choice.path + L" (" + choice.source + L") is a " + StubArchName(built) +
                 L" program, not --arch " + StubArchName(arch));
  }
  Print(L"stub (" + choice.source + L"): " + choice.path);
  *stubPath = choice.path;
  return kExitOk;
}

// `args` holds the arguments without the program name. A command whose arguments fit returns from
// its own branch; whatever matches none of them falls through to the usage error at the end.
int Run(const std::vector<std::wstring>& args, const std::wstring& stubVariable) {
  using namespace sfx::pack;
  if (args.empty()) return Usage(L"no command given");
  const std::wstring& command = args[0];
  if (command == L"--help" || command == L"-h" || command == L"help") {
    PrintOwnLines(kUsage, false);
    return kExitOk;
  }
  if (command == L"--version" && args.size() == 1) {
    Print(L"sfxpack " SFX_VERSION_TEXT);
    return kExitOk;
  }
  if (command == L"build") {
    std::wstring list, stub, out, splash, arch;
    // Kept apart from `arch` so that an empty --arch value is still seen as given.
    bool archGiven = false;
    // 0 stands for no --jobs option. The option itself can never set it, since a 0 from ParseJobs
    // is refused below.
    int jobs = 0;
    std::optional<sfx::format::EntryMethod> method;
    // An option takes the argument after it, and ++i steps over that value. An option in last
    // place has no value, fails its size test and ends up as an unexpected argument, since names
    // starting with "--" are not taken as the list. When an option is repeated, the later value
    // replaces the earlier one.
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == L"--stub" && i + 1 < args.size()) stub = args[++i];
      else if (args[i] == L"--arch" && i + 1 < args.size()) {
        arch = args[++i];
        archGiven = true;
      }
      else if (args[i] == L"--jobs" && i + 1 < args.size()) {
        jobs = ParseJobs(args[++i]);
        if (jobs == 0) return Usage(L"--jobs needs a number from 1 to " + std::to_wstring(kMaxJobs));
      }
      else if (args[i] == L"--method" && i + 1 < args.size()) {
        const std::wstring& name = args[++i];
        // `method` stays empty unless the option is given, which leaves the choice to the list's
        // method= line.
        if (name == L"zlib") method = sfx::format::EntryMethod::kZlib;
        else if (name == L"lzma") method = sfx::format::EntryMethod::kSolidLzma;
        else return Usage(L"--method is zlib or lzma");
      }
      else if (args[i] == L"--out" && i + 1 < args.size()) out = args[++i];
      else if (args[i] == L"--splash" && i + 1 < args.size()) splash = args[++i];
      else if (list.empty() && args[i].rfind(L"--", 0) != 0) list = args[i];
      else return Usage(L"unexpected argument: " + args[i]);
    }
    // The first argument that is neither an option nor an option's value is the list. A single "-"
    // qualifies, because just the "--" prefix is excluded; a second such argument is refused.
    if (list.empty()) return Usage(L"build needs LISTFILE");
    std::wstring stubPath;
    // The stub is settled before the list is read, so a missing stub ends the build without
    // consuming standard input.
    const int picked = PickStub(stub, stubVariable, archGiven ? &arch : nullptr, &stubPath);
    if (picked != kExitOk) return picked;
    return BuildCommand(list, stubPath, out, splash, jobs, method);
  }
  if (command == L"list" || command == L"verify") {
    // --json counts only between the command and the package: "list --json P" has three arguments
    // and matches, while "list P --json" falls through to the usage error.
    const bool json = args.size() == 3 && args[1] == L"--json";
    if (args.size() == 2 || json) {
      const std::wstring& package = args.back();
      return command == L"list" ? ListCommand(package, json) : VerifyCommand(package, json);
    }
  }
  if (command == L"extract" && args.size() == 3) return ExtractCommand(args[1], args[2]);
  return Usage(L"unknown command or wrong arguments: " + command);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // Print and the other writers send UTF-8 bytes, which a console set to another code page would
  // show as wrong characters.
  SetConsoleOutputCP(CP_UTF8);
  const wchar_t* stubVariable = _wgetenv(L"SFXPACK_STUB");
  // argv + 1 drops the program name. An unset variable comes back as null and is passed on as
  // empty text, so Run does not tell unset from empty.
  return Run(std::vector<std::wstring>(argv + 1, argv + argc), stubVariable ? stubVariable : L"");
}
#else
// Arguments and the variable arrive here as bytes and are decoded as UTF-8, so that Run gets wide
// text on both platforms.
int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(sfx::Utf8ToWide(argv[i], strlen(argv[i])));
  const char* stubVariable = getenv("SFXPACK_STUB");
  return Run(args, stubVariable ? sfx::Utf8ToWide(stubVariable, strlen(stubVariable)) : L"");
}
#endif
