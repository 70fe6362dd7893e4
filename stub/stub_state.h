// What the stub's windows share for the whole run.
#pragma once
#include <string>

#include "common/folder_tools.h"
#include "common/run_and_clean_up.h"
#include "common/unique_handle.h"
#include "stub/stub_log.h"

namespace sfx {

struct StubState {
  std::wstring ownProgramPath;  // as the command line gives it
  std::wstring appTitle;        // caption of every message box the stub shows
  // The folder Show Read Me made for this run (empty until then); removed at
  // the end of the run.
  std::wstring readMeFolder;
  RemovalCommand readMeCommand;  // left when readMeFolder was made
  // That folder, held from its creation until its removal (unpack_folder.h),
  // and what its removal reopens it by.
  UniqueFileHandle readMeFolderHeld;
  HeldTree readMeTree;
  bool readMeWritten = false;  // a copy was written into it by this run
  // Unattended (/S): no window of any kind; messages go to the log only.
  bool silent = false;
  StubLog log;  // the /LOG file; closed when none was asked for
};

}  // namespace sfx
