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
  kExitTargetNotWritten = 7,   // no target, or it cannot be created or written (whatever
                               // stood at the target is kept)
  kExitSourceUnreadable = 8,   // a listed file is missing or unreadable, a dangling link, or
                               // a link loop in a listed folder (message 7 when found while
                               // reading the list), or became so while packing
  kExitNoWindow = 9,           // the build dialog could not be created
  kExitNameRefused = 10,       // message 8: an entry name a package may not hold
  kExitTooManyFiles = 11,      // message 9: more than 512 files
  kExitFileTooLarge = 12,      // message 10: a file of 2 GiB or more
  kExitBadRoot = 13,           // message 11: a root line missing or not a leading folder
  kExitNameClash = 14,         // message 12: two different files whose entry names differ
                               // only in letter case (both named)
  kExitListLine = 15,          // message 13: a line of the list cannot be read as written
  kExitTargetIsInput = 16,     // message 14: the target is a listed file (by any path to
                               // it) or lies in a listed folder
  kExitPackageTooLarge = 17,   // the package would pass 2 GiB; no message (as every
                               // failure of the build run), the old package is kept
};

}  // namespace sfx
