#include "builder/build_progress.h"

#include <windows.h>

#include "builder/build_dialog.h"

namespace sfx {

int BuildProgress(int code, const void* data, void* context) {
  auto* dialog = static_cast<BuildDialog*>(context);
  dialog->PumpMessages();
  // The question's own message loop normally holds the build while it is
  // open; should the pause outlive a dispatch, sleep until a message comes
  // rather than spin.
  while (dialog->IsPaused()) {
    WaitMessage();
    dialog->PumpMessages();
  }
  if (code == kProgressSourceBytes) dialog->ShowSourceBytes(*static_cast<const int64_t*>(data));
  return 0;
}

}  // namespace sfx
