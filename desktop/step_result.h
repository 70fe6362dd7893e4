// The outcome of one step of a process start: success, or the code that the
// caller of the start will read from GetLastError. Steps hand it back as a
// value so that no owner's clean-up can overwrite the code on its way out;
// only the public boundary stores it with SetLastError.
#pragma once
#include <windows.h>

namespace sfx {

struct [[nodiscard]] StepResult {
  bool ok = true;
  DWORD error = ERROR_SUCCESS;  // meaningful only when !ok

  static StepResult Success() { return {}; }
  static StepResult Failure(DWORD code) { return {false, code}; }
  // The code of the system call that has just failed.
  static StepResult LastError() { return {false, GetLastError()}; }
};

}  // namespace sfx
