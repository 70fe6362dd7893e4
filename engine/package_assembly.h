// Package assembly: the stub image, an optional splash resource stored into
// it, then the archive appended by PackageArchive::WriteArchive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/package_archive.h"
#include "engine/pe_image.h"

namespace sfx {

// Writes `stub` with the splash GIF stored into it when `splashPath` is not
// empty, and appends the archive, into a new file beside `targetPath` that
// replaces the target only once it is complete. A splash file that cannot be
// read, is empty, or that the stub cannot take leaves the package without a
// splash.
// Returns 1002 when a package was written or the build was cancelled; 1004
// for an empty table; 1005 when the target is an input (CheckTarget) or the
// package cannot be written, 1006 when a source cannot be read (the
// archive's LastWriteFailure says more). Except after a complete build,
// the target is as it was and no temporary file is left.
int AssemblePackage(PackageArchive& archive, const void* stub, size_t stubSize,
                    const std::wstring& targetPath, ProgressCallback callback, void* context,
                    const std::wstring& splashPath);

#ifdef _WIN32
// AssemblePackage with the stub taken from this program's "SFX_EXE"
// resource `stubResourceId` (low 16 bits); 1007 when it cannot be loaded.
int BuildPackage(PackageArchive& archive, int stubResourceId, const std::wstring& targetPath,
                 ProgressCallback callback, void* context, const std::wstring& splashPath);

#endif

// Stores `gif` into the program image `stub` as the splash resource that the
// stub shows while it checks itself: type "GIF", name "ARCHIVE", language
// 0x0400 (neutral, default sublanguage), replacing one already there. On any
// result but kOk `stub` is unchanged.
pe::PeResult StoreSplash(std::vector<uint8_t>* stub, const std::vector<uint8_t>& gif);

// True when the program image holds a splash resource as StoreSplash stores
// it (any language); false for one without, or bytes that are no program.
bool HasSplash(const uint8_t* image, size_t size);

// StoreSplash on the program file `targetPath` with the bytes of
// `splashPath`. False, with `targetPath` unchanged, when either file cannot
// be read, the splash is empty or the program cannot take it.
bool AddSplashResource(const std::wstring& targetPath, const std::wstring& splashPath);

}  // namespace sfx
