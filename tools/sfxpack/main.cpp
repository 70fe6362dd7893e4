// sfxpack: builds, lists, verifies and extracts packages on build machines.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/file_layer.h"
#include "common/interrupt_cleanup.h"
#include "common/text.h"
#include "tools/sfxpack/commands.h"
#include "tools/sfxpack/console.h"
#include "tools/sfxpack/stub_choice.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Each command's help: its synopsis and what it does. `sfxpack --help` prints
// them all, `sfxpack COMMAND --help` the one.
struct CommandHelp {
  const wchar_t* name;
  const wchar_t* text;
};

const wchar_t kJsonHelp[] =
    L"  --json: one JSON document on standard output, the same for list and\n"
    L"      verify: package, verdict (sound, damaged, unreadable), problem,\n"
    L"      checksum {stored, computed}, signed, certificateTable {offset, size},\n"
    L"      splash, applicationName, setupEntry {index, name}, entries [{index,\n"
    L"      name, unpackedSize, compressedSize, dataOffset, extracted}]; absent\n"
    L"      values are null. Exit code of verify: 0 only for a sound package; of\n"
    L"      list: 0 when the entries can be read\n";

const CommandHelp kCommands[] = {
    {L"build",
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
     L"      zlib (default) or lzma (smaller, slower to build; readers before LZMA\n"
     L"      refuse it). The list file's format: man sfxpack\n"},
    {L"list",
     L"  sfxpack list [--json] PACKAGE\n"
     L"      entries, sizes, application name, program started\n"},
    {L"verify",
     L"  sfxpack verify [--json] PACKAGE\n"
     L"      check marker, version, position and checksum; say whether the package\n"
     L"      is signed (the signature itself is checked by a signing tool)\n"},
    {L"extract",
     L"  sfxpack extract [--overwrite] PACKAGE DIR\n"
     L"      check the package, then extract the regular entries as new files\n"
     L"      (--overwrite replaces regular files already there; links are never\n"
     L"      followed)\n"},
    {L"--version",
     L"  sfxpack --version\n"
     L"      print the version\n"},
};

const wchar_t kExitCodesHelp[] =
    L"exit codes: 0 ok, 2 usage, 3 input unreadable, 4 damaged package,\n"
    L"            5 write failed, 6 nothing to pack, 7 list refused (a name, size,\n"
    L"            count or root line a package cannot hold, two files whose\n"
    L"            names differ only in letter case, a line not read as written,\n"
    L"            a target that is an input or in a listed folder, a package\n"
    L"            over 2 GiB)";

const CommandHelp* FindCommand(const std::wstring& name) {
  for (const CommandHelp& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

// The help of `command`, or of every command when it is null.
std::wstring HelpText(const CommandHelp* command) {
  std::wstring text = L"usage:\n";
  for (const CommandHelp& each : kCommands) {
    if (command && command != &each) continue;
    text += each.text;
    // The --json paragraph serves list and verify; the whole help has it once.
    const std::wstring name = each.name;
    if (command ? name == L"list" || name == L"verify" : name == L"verify") text += kJsonHelp;
  }
  if (!command) text += L"  sfxpack COMMAND --help\n      that command's help alone\n";
  return text + kExitCodesHelp;
}

// A command line sfxpack cannot follow: the problem and where the help is,
// on two lines of standard error.
int Usage(const std::wstring& command, const std::wstring& problem) {
  sfx::pack::PrintError(problem);
  sfx::pack::PrintError(FindCommand(command) ? L"see sfxpack " + command + L" --help"
                                             : std::wstring(L"see sfxpack --help"));
  return sfx::pack::kExitUsage;
}

bool IsHelpOption(const std::wstring& arg) { return arg == L"--help" || arg == L"-h"; }

constexpr int kMaxJobs = 256;

// The thread count of --jobs; 0 when the text is not a number in 1...kMaxJobs.
int ParseJobs(const std::wstring& text) {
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
  if (archOption && !ParseStubArch(*archOption, &arch))
    return Usage(L"build", L"--arch is win64 or win32, not " + *archOption);
  const std::wstring installed = InstalledStubPath(sfx::OwnModulePath(), SFX_STUBS_FROM_PROGRAM, arch);
  const StubChoice choice = ChooseStub(stubOption, stubVariable, installed, arch);
  if (choice.path.empty() || !sfx::IsExistingFile(choice.path)) {
    PrintError(choice.path.empty() ? L"no stub: the folder of sfxpack itself is unknown"
                                   : L"no stub at " + choice.path + L" (" + choice.source + L")");
    PrintError(L"give --stub STUB.exe or set SFXPACK_STUB");
    return kExitInput;
  }
  StubArch built;
  if (archOption && choice.named && ReadStubArch(choice.path, &built) && built != arch) {
    return Usage(L"build", L"the stub " + choice.path + L" (" + choice.source + L") is a " + StubArchName(built) +
                 L" program, not --arch " + StubArchName(arch));
  }
  Print(L"stub (" + choice.source + L"): " + choice.path);
  *stubPath = choice.path;
  return kExitOk;
}

int Run(const std::vector<std::wstring>& args, const std::wstring& stubVariable) {
  using namespace sfx::pack;
  if (args.empty()) return Usage(L"", L"no command given");
  const std::wstring& command = args[0];
  if (IsHelpOption(command) || command == L"help") {
    // "help COMMAND" too, as "COMMAND --help".
    if (args.size() > 1 && !FindCommand(args[1])) return Usage(L"", L"no such command: " + args[1]);
    PrintOwnLines(HelpText(args.size() > 1 ? FindCommand(args[1]) : nullptr), false);
    return kExitOk;
  }
  // Every command takes --help (or -h), wherever it stands; a file of that
  // name is given as ./--help.
  if (FindCommand(command) && std::any_of(args.begin() + 1, args.end(), IsHelpOption)) {
    PrintOwnLines(HelpText(FindCommand(command)), false);
    return kExitOk;
  }
  if (command == L"--version" && args.size() == 1) {
    Print(L"sfxpack " SFX_VERSION_TEXT);
    return kExitOk;
  }
  if (command == L"build") {
    std::wstring list, stub, out, splash, arch;
    bool archGiven = false;
    int jobs = 0;
    std::optional<sfx::format::EntryMethod> method;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == L"--stub" && i + 1 < args.size()) stub = args[++i];
      else if (args[i] == L"--arch" && i + 1 < args.size()) {
        arch = args[++i];
        archGiven = true;
      }
      else if (args[i] == L"--jobs" && i + 1 < args.size()) {
        jobs = ParseJobs(args[++i]);
        if (jobs == 0) return Usage(command, L"--jobs needs a number from 1 to " + std::to_wstring(kMaxJobs));
      }
      else if (args[i] == L"--method" && i + 1 < args.size()) {
        const std::wstring& name = args[++i];
        if (name == L"zlib") method = sfx::format::EntryMethod::kZlib;
        else if (name == L"lzma") method = sfx::format::EntryMethod::kLzma;
        else return Usage(command, L"--method is zlib or lzma");
      }
      else if (args[i] == L"--out" && i + 1 < args.size()) out = args[++i];
      else if (args[i] == L"--splash" && i + 1 < args.size()) splash = args[++i];
      else if (list.empty() && args[i].rfind(L"--", 0) != 0) list = args[i];
      else return Usage(command, L"unexpected argument: " + args[i]);
    }
    if (list.empty()) return Usage(command, L"build needs LISTFILE");
    // Ctrl-C or a time-out's SIGTERM leave no half-written package file.
    sfx::RemoveTemporaryFileOnInterrupt();
    std::wstring stubPath;
    const int picked = PickStub(stub, stubVariable, archGiven ? &arch : nullptr, &stubPath);
    if (picked != kExitOk) return picked;
    return BuildCommand(list, stubPath, out, splash, jobs, method);
  }
  if (command == L"list" || command == L"verify") {
    const bool json = args.size() == 3 && args[1] == L"--json";
    if (args.size() == 2 || json) {
      const std::wstring& package = args.back();
      return command == L"list" ? ListCommand(package, json) : VerifyCommand(package, json);
    }
  }
  if (command == L"extract") {
    std::vector<std::wstring> operands;
    bool replaceFiles = false;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == L"--overwrite") replaceFiles = true;
      else operands.push_back(args[i]);
    }
    if (operands.size() == 2) return ExtractCommand(operands[0], operands[1], replaceFiles);
  }
  if (FindCommand(command)) return Usage(command, L"wrong arguments for " + command);
  return Usage(L"", L"unknown command: " + command);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  const wchar_t* stubVariable = _wgetenv(L"SFXPACK_STUB");
  return Run(std::vector<std::wstring>(argv + 1, argv + argc), stubVariable ? stubVariable : L"");
}
#else
int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(sfx::Utf8ToWide(argv[i], strlen(argv[i])));
  const char* stubVariable = getenv("SFXPACK_STUB");
  return Run(args, stubVariable ? sfx::Utf8ToWide(stubVariable, strlen(stubVariable)) : L"");
}
#endif
