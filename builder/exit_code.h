// Exit codes of sfxbuild, for build scripts: 0 only when the package was
// written. Values are never reused for another meaning.
#pragma once

namespace sfx {

enum BuildExitCode : int {
  kExitSuccess = 0,
  kExitCancelled = 1,          // the user stopped the build; no package exists
  kExitListFileMissing = 2,    // message 5 was shown
  kExitListFileUnreadable = 3, // message 3 was shown
  kExitOutOfMemory = 4,        // message 4 was shown
  kExitNothingToPack = 5,      // the list names no readable file
  kExitNoStubResource = 6,     // the stub image resource is missing
  kExitTargetNotWritten = 7,   // no target, or it cannot be created or written
  kExitSourceUnreadable = 8,   // a listed file could not be read while packing
  kExitNoWindow = 9,           // the build dialog could not be created
};

}  // namespace sfx
