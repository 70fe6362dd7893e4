// What the stub's windows share for the whole run.
#pragma once
#include <string>

#include "common/run_and_clean_up.h"

namespace sfx {

struct StubState {
  std::wstring ownProgramPath;  // as the command line gives it
  std::wstring appTitle;        // caption of every message box the stub shows
  // The folder Show Read Me made for this run (empty until then); removed at
  // the end of the run.
  std::wstring readMeFolder;
  RemovalCommand readMeCommand;  // left when readMeFolder was made
};

}  // namespace sfx
