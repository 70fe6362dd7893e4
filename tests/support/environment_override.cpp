#include "tests/support/environment_override.h"

#include <windows.h>

namespace sfx::test {

EnvironmentOverride::EnvironmentOverride(const wchar_t* name, const wchar_t* value) : name_(name) {
  DWORD units = GetEnvironmentVariableW(name, nullptr, 0);
  // A variable set to the empty text exists too: it has 0 units and no error.
  hadOld_ = units > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  if (units > 0) {
    old_.resize(units);
    DWORD written = GetEnvironmentVariableW(name, old_.data(), units);
    old_.resize(written < units ? written : 0);
  }
  SetEnvironmentVariableW(name, value);
}

EnvironmentOverride::~EnvironmentOverride() {
  SetEnvironmentVariableW(name_.c_str(), hadOld_ ? old_.c_str() : nullptr);
}

}  // namespace sfx::test
