// The package is the stub's own program file. It is opened once, first
// thing, with sharing that refuses writers and deleters (so the file can be
// neither changed nor renamed while the run lasts), and the handle is proved
// to be the file the running image was mapped from: between the user's
// consent and this open, another process of the same user could have renamed
// the program and put another file at its path. The proof compares what the
// file system numbers the two files, never their names: names differ in
// spelling (short names, case, prefixes) and agree for different files (a
// case-sensitive folder holds "Setup.exe" and "setup.exe").
#pragma once
#include <windows.h>

#include "common/file_layer.h"

namespace sfx {

// What the proof asks of the system, a seam for the tests.
struct ImageFileProbe {
  // The identity of the file `module` was mapped from: that file opened by
  // the system's name of the mapped image (its current name; the system
  // follows renames) while the caller holds its own handle. False when it
  // cannot be opened or read.
  bool (*imageIdentity)(HMODULE module, FileIdentity* identity);
};
const ImageFileProbe& SystemImageFileProbe();

// Opens `path` (the running program's own file), share-read only, and keeps
// it open only when its identity (volume serial and file number) is the
// one the probe gives for the image `module`. Otherwise, or when it cannot
// be opened, returns a closed File.
File OpenOwnImageFile(const std::wstring& path, HMODULE module, const ImageFileProbe& probe);

}  // namespace sfx
