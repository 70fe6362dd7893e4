// An environment variable of this process set (or, with `value` null,
// removed) for the object's lifetime; child processes inherit it.
#pragma once
#include <string>

namespace sfx::test {

class EnvironmentOverride {
 public:
  EnvironmentOverride(const wchar_t* name, const wchar_t* value);
  ~EnvironmentOverride();
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
  std::wstring name_;
  std::wstring old_;
  bool hadOld_ = false;
};

}  // namespace sfx::test
