// sfxpack: builds, lists, verifies and extracts packages on build machines.
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "tools/sfxpack/commands.h"
#include "tools/sfxpack/console.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const wchar_t kUsage[] =
    L"usage:\n"
    L"  sfxpack build LISTFILE --stub STUB.exe [--splash IMAGE.gif] [--out PACKAGE] [--jobs N]\n"
    L"      pack the files a list file names behind the stub; the package goes to\n"
    L"      the list file's target= path unless --out is given. LISTFILE - reads\n"
    L"      the list from standard input. --splash stores the GIF in the stub as\n"
    L"      sfxbuild does with TempSplashImage.gif (the package then checks its byte\n"
    L"      sum when it starts). Compresses on N threads (default: one per\n"
    L"      processor; the package is the same for any N). The same inputs give the\n"
    L"      same bytes on every run and platform: a listed folder is walked in name\n"
    L"      order as NTFS lists it. The last line printed is the package's SHA-256\n"
    L"      in sha256sum's form (\"HEX  PATH\"), for sha256sum -c\n"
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
    L"exit codes: 0 ok, 2 usage, 3 input unreadable, 4 damaged package,\n"
    L"            5 write failed, 6 nothing to pack, 7 list refused (a name, size,\n"
    L"            count or root line a package cannot hold)";

int Usage(const std::wstring& problem) {
  if (!problem.empty()) sfx::pack::PrintError(problem);
  sfx::pack::PrintOwnLines(kUsage, true);
  return sfx::pack::kExitUsage;
}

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

int Run(const std::vector<std::wstring>& args) {
  using namespace sfx::pack;
  if (args.empty()) return Usage(L"no command given");
  const std::wstring& command = args[0];
  if (command == L"--help" || command == L"-h" || command == L"help") {
    PrintOwnLines(kUsage, false);
    return kExitOk;
  }
  if (command == L"build") {
    std::wstring list, stub, out, splash;
    int jobs = 0;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == L"--stub" && i + 1 < args.size()) stub = args[++i];
      else if (args[i] == L"--jobs" && i + 1 < args.size()) {
        jobs = ParseJobs(args[++i]);
        if (jobs == 0) return Usage(L"--jobs needs a number from 1 to " + std::to_wstring(kMaxJobs));
      }
      else if (args[i] == L"--out" && i + 1 < args.size()) out = args[++i];
      else if (args[i] == L"--splash" && i + 1 < args.size()) splash = args[++i];
      else if (list.empty() && args[i].rfind(L"--", 0) != 0) list = args[i];
      else return Usage(L"unexpected argument: " + args[i]);
    }
    if (list.empty() || stub.empty()) return Usage(L"build needs LISTFILE and --stub STUB.exe");
    return BuildCommand(list, stub, out, splash, jobs);
  }
  if (command == L"list" || command == L"verify") {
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
  SetConsoleOutputCP(CP_UTF8);
  return Run(std::vector<std::wstring>(argv + 1, argv + argc));
}
#else
int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(sfx::Utf8ToWide(argv[i], strlen(argv[i])));
  return Run(args);
}
#endif
