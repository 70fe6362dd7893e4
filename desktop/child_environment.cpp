/*
 * Copies an environment block with its TEMP and TMP entries pointed at the Temp folder under the
 * system root. SystemTempEntries makes the two entries first; BuildChildEnvironment then walks the
 * block twice, once to measure and once to write, choosing each string through Replacement both
 * times so that the sizes agree. Entries are replaced in place and none is added.
 */
#include "desktop/child_environment.h"

#include <cwchar>
#include <utility>

#include "desktop/launch_error.h"

namespace sfx {

namespace {

constexpr wchar_t kTempSuffix[] = L"\\Temp";

// Appends `text` with its terminator at `*at`, or changes nothing when it does not fit. With 10
// units and `*at` 5, four characters fit (9 < 10) and five do not.
bool AppendBounded(wchar_t* buffer, size_t units, size_t* at, const wchar_t* text) {
  const size_t length = wcslen(text);
  if (*at + length >= units) return false;
  wmemcpy(buffer + *at, text, length + 1);
  *at += length;
  return true;
}

bool MakeEntry(const wchar_t* name, const wchar_t* systemRoot, wchar_t (&entry)[kTempEntryUnits]) {
  size_t at = 0;
  entry[0] = L'\0';
  return AppendBounded(entry, kTempEntryUnits, &at, name) &&
         AppendBounded(entry, kTempEntryUnits, &at, systemRoot) &&
         AppendBounded(entry, kTempEntryUnits, &at, kTempSuffix);
}

// Whether `variable` begins with `prefix` (upper-case ASCII), ignoring case.
bool StartsWithNoCase(const wchar_t* variable, const wchar_t* prefix) {
  // The prefixes include the equals sign, so TEMPLATE= differs at its L and is left alone. A
  // shorter variable stops the loop at its own terminator.
  for (; *prefix != L'\0'; ++variable, ++prefix) {
    wchar_t c = *variable;
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c != *prefix) return false;
  }
  return true;
}

const wchar_t* Replacement(const wchar_t* variable, const TempEntries& entries) {
  if (StartsWithNoCase(variable, L"TEMP=")) return entries.temp;
  if (StartsWithNoCase(variable, L"TMP=")) return entries.tmp;
  return variable;
}

}  // namespace

bool MakeTempEntries(const wchar_t* systemRoot, TempEntries* out) {
  return MakeEntry(L"TEMP=", systemRoot, out->temp) && MakeEntry(L"TMP=", systemRoot, out->tmp);
}

StepResult SystemTempEntries(TempEntries* out) {
  wchar_t root[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
  // Zero means unset or empty, and MAX_PATH or more that the value did not fit in `root`; either
  // way the Windows directory is used instead.
  if (length > 0 && length < MAX_PATH && MakeTempEntries(root, out)) return StepResult::Success();

  length = GetWindowsDirectoryW(root, MAX_PATH);
  if (length == 0) return StepResult::LastError();
  if (length >= MAX_PATH || !MakeTempEntries(root, out)) {
    return StepResult::Failure(ERROR_FILENAME_EXCED_RANGE);
  }
  return StepResult::Success();
}

StepResult BuildChildEnvironment(HANDLE heap, const wchar_t* block, const TempEntries& entries,
                                 HeapBlock* out) {
  // Measured exactly rather than with a fixed allowance, so that any number
  // of TEMP or TMP spellings in the block still fits.
  // An empty block still ends in two terminators.
  size_t units = *block == L'\0' ? 2 : 1;
  for (const wchar_t* v = block; *v != L'\0'; v += wcslen(v) + 1) {
    // A block holding only A=1 needs 1 + (3 + 1) = 5 units: the text, its terminator and the one
    // that ends the block.
    units += wcslen(Replacement(v, entries)) + 1;
  }
  HeapBlock copy = HeapBlock::Allocate(heap, units * sizeof(wchar_t));
  if (!copy) return StepResult::Failure(kLaunchAllocationFailed);

  wchar_t* at = copy.as<wchar_t>();
  for (const wchar_t* v = block; *v != L'\0'; v += wcslen(v) + 1) {
    const wchar_t* written = Replacement(v, entries);
    const size_t length = wcslen(written) + 1;
    wmemcpy(at, written, length);
    at += length;
  }
  *at = L'\0';
  // The loop wrote nothing for an empty block, so this fills the second of its two units.
  if (*block == L'\0') at[1] = L'\0';
  *out = std::move(copy);
  return StepResult::Success();
}

}  // namespace sfx
