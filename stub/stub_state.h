// What the stub's windows share for the whole run.
#pragma once
#include <string>

namespace sfx {

struct StubState {
  std::wstring ownProgramPath;  // as the command line gives it
  std::wstring appTitle;        // caption of every message box the stub shows
};

}  // namespace sfx
