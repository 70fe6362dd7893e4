// The environment block for a child that should use the system's own
// temporary folder: TEMP and TMP point at SystemRoot\Temp, everything else is
// the caller's. The Java wizard needs that folder rather than the user's.
#pragma once
#include <windows.h>

#include <cstddef>

#include "desktop/heap_block.h"
#include "desktop/step_result.h"

namespace sfx {

// The replacement variables, "TEMP=<root>\Temp" and "TMP=<root>\Temp", each in
// a buffer of kTempEntryUnits units, so <root> holds at most 89 characters.
constexpr size_t kTempEntryUnits = 100;
struct TempEntries {
  wchar_t temp[kTempEntryUnits];
  wchar_t tmp[kTempEntryUnits];
};

// Fills `out` for `systemRoot`; false when it is too long for the buffers.
bool MakeTempEntries(const wchar_t* systemRoot, TempEntries* out);

// The entries for this system: SystemRoot from the process environment, or,
// when that is unset or too long, the Windows folder. Fails with the system's
// value or ERROR_FILENAME_EXCED_RANGE when neither gives a usable folder.
StepResult SystemTempEntries(TempEntries* out);

// Copies the double-terminated environment `block` into a new block of `heap`
// (`*out`), variables in their order: one whose first characters are "TEMP="
// or "TMP=" in any letter case is replaced by the matching entry (the name in
// capitals); TEMPDIR, TMPX and the like are copied unchanged, and nothing is
// added when a variable is absent. Fails with kLaunchAllocationFailed.
StepResult BuildChildEnvironment(HANDLE heap, const wchar_t* block, const TempEntries& entries,
                                 HeapBlock* out);

}  // namespace sfx
