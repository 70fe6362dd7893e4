// The package is the stub's own program file. It is opened once, first
// thing, with sharing that refuses writers and deleters (so the file can be
// neither changed nor renamed while the run lasts), and the handle is proved
// to be the file the running image was mapped from: between the user's
// consent and this open, another process of the same user could have renamed
// the program and put another file at its path.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "common/file_layer.h"

namespace sfx {

// What the proof asks of the system, a seam for the tests.
struct ImageFileProbe {
  // The system's name of the file `module` was mapped from (its current
  // name: it follows renames); empty on failure.
  std::wstring (*mappedImageName)(HMODULE module);
  // The names of the open file `file` that the system can give: its final
  // path normalised and as opened (a short name stays short), each in the
  // system's form ("\Device\HarddiskVolume1\...") and with a drive letter
  // ("\\?\C:\..."). Empty when there is none.
  std::vector<std::wstring> (*namesOf)(HANDLE file);
};
const ImageFileProbe& SystemImageFileProbe();

// Whether `mapped` (a mapped image's name) is one of `handleNames`. Windows
// gives the mapped name in the system's form ("\Device\..."), Wine with a
// drive letter ("\??\C:\...", compared with a "\\?\C:\..." name).
// Case is ignored.
bool SameImageName(const std::wstring& mapped, const std::vector<std::wstring>& handleNames);

// Opens `path` (the running program's own file), share-read only, and keeps
// it open only when the probe shows it is the file `module` was mapped from.
// Otherwise, or when it cannot be opened, returns a closed File.
File OpenOwnImageFile(const std::wstring& path, HMODULE module, const ImageFileProbe& probe);

}  // namespace sfx
