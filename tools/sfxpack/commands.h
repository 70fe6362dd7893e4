// The host tool's commands. Each returns the process exit code.
#pragma once
#include <optional>
#include <string>

#include "engine/package_format.h"

namespace sfx::pack {

enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 2,         // bad command line
  kExitInput = 3,         // a list file, stub or package cannot be read
  kExitDamaged = 4,       // the package is not sound
  kExitWriteFailed = 5,   // a package or an extracted file cannot be written
  kExitNothingToPack = 6, // the list names no file that could be packed, or no target
  kExitListRefused = 7,   // the list names a file a package cannot hold, a bad root, two
                          // files whose names differ only in letter case, or an unknown
                          // method; a line is not read as written; the target is an
                          // input or in a listed folder; the package would pass 2 GiB
};

// `splashPath` empty: no splash; otherwise the GIF goes into the stub as
// sfxbuild stores it, and a splash or stub that cannot take it fails the build.
// `jobs`: compression threads, 0 for one per processor. `method`, when
// given, wins over the list's method= line.
int BuildCommand(const std::wstring& listFile, const std::wstring& stubPath,
                 const std::wstring& outPath, const std::wstring& splashPath, int jobs,
                 const std::optional<sfx::format::EntryMethod>& method);
// `listFile` "-": the list comes from standard input. A build that succeeds
// prints, last, the package's SHA-256 as sha256sum does.
// With `json` the next two print one JSON document (package_report.h) instead
// of text; verify's exit code then says whether the package is sound, list's
// whether its table can be read.
int ListCommand(const std::wstring& package, bool json);
int VerifyCommand(const std::wstring& package, bool json);
// Checks the whole package, then extracts into `folder` new files only
// (`replaceFiles`: regular files already there are replaced); nothing is
// written when a file or a link is in the way.
int ExtractCommand(const std::wstring& package, const std::wstring& folder, bool replaceFiles);

}  // namespace sfx::pack
