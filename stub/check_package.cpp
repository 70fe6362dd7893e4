/*
 * Decides whether the appended package is usable before the run goes on. Depending on the splash
 * image and the silent flag, CheckPackage verifies under the splash, verifies unseen, or only
 * loads the archive; all three paths meet at one damage message.
 */
#include "stub/check_package.h"

#include <windows.h>

#include "engine/entry_names.h"
#include "framework/wait_cursor.h"
#include "stub/resource.h"
#include "stub/stub_messages.h"

namespace sfx {

namespace {

bool CheckUnderSplash(PackageArchive& archive, SplashDialog& splash) {
  WaitCursor wait;
  splash.CreateModeless(nullptr);
  // The argument is evaluated first, so the archive is loaded unverified and its names searched
  // before this second IsValid call.
  const bool valid = archive.IsValid(WantsVerification(archive));
  // Hidden, not destroyed: the animation thread goes on drawing into it.
  if (splash.hwnd()) ShowWindow(splash.hwnd(), SW_HIDE);
  return valid;
}

}  // namespace

bool WantsVerification(PackageArchive& archive) {
  if (!archive.IsValid(false)) return true;
  for (int i = 0; i < archive.GetEntryCount(); ++i)
    if (IsNoVerificationName(archive.GetEntryName(i))) return false;
  return true;
}

bool CheckPackage(StubState& state, PackageArchive& archive, SplashDialog& splash) {
  bool valid;
  if (SplashDialog::ProgramHasSplash() && state.silent) {
    // The same check as under the splash, without showing anything.
    valid = archive.IsValid(WantsVerification(archive));
  } else if (SplashDialog::ProgramHasSplash()) {
    valid = CheckUnderSplash(archive, splash);
  } else {
    // The block ends the wait cursor's lifetime before a damage message can open.
    WaitCursor wait;
    valid = archive.IsValid(false);
  }
  if (valid) return true;
  state.appTitle.clear();
  ShowStubMessage(state, IDS_DAMAGED, MB_OK);
  return false;
}

}  // namespace sfx
