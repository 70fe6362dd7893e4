// The package check that the unpack dialog runs while it initialises: the
// archive appended to the program's own file is found and checked, under the
// splash animation when the program carries one.
#pragma once
#include <string>

#include "engine/package_archive.h"
#include "framework/dialog.h"
#include "stub/splash_dialog.h"
#include "stub/stub_state.h"

namespace sfx {

// Whether the check of a package with a splash image verifies the checksum:
// true unless an entry is named kNoVerificationEntry (engine/entry_names.h). Loads the table
// without verification first; a package that does not load is verified.
bool WantsVerification(PackageArchive& archive);

// With the splash image in the program, shows `splash` (created here, left
// hidden afterwards; it must live as long as the program) and checks with
// verification as WantsVerification says; without it, checks unverified.
// The wait cursor shows meanwhile. A damaged package empties the application
// title, shows message 20 and ends `dialog` with IDOK: false is returned and
// nothing has been written.
bool CheckPackage(StubState& state, PackageArchive& archive, Dialog& dialog, SplashDialog& splash);

}  // namespace sfx
