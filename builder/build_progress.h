// The ProgressCallback that the build dialog hands to BuildPackage.
#pragma once

namespace sfx {

// `context` is the BuildDialog. Dispatches waiting messages, waits (still
// dispatching) while the stop question is open, and moves the progress bar on
// kProgressSourceBytes. Always returns 0.
int BuildProgress(int code, const void* data, void* context);

}  // namespace sfx
