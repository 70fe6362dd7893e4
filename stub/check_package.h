// The package check that starts the stub's run: the archive appended to the
// program's own file is found and checked, under the splash animation when
// the program carries one.
#pragma once
#include <string>

#include "engine/package_archive.h"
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
// The wait cursor shows meanwhile. A silent run shows neither and checks
// alike. A damaged package empties the application
// title and shows message 20: false is returned, nothing has been written and
// the program is to end.
bool CheckPackage(StubState& state, PackageArchive& archive, SplashDialog& splash);

}  // namespace sfx
