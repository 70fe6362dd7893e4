#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/interrupt_cleanup.h"
#include "common/text.h"

namespace sfx {

namespace {

// Read by the handler, which may only make async-signal-safe calls: a
// fixed buffer, and a flag cleared while the buffer changes.
char g_path[4096];
volatile sig_atomic_t g_pathSet = 0;

void OnInterrupt(int signal) {
  if (g_pathSet) unlink(g_path);
  // End as the signal would have ended the program.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void RemoveTemporaryFileOnInterrupt() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // Past a file size limit (ulimit -f in CI) a write fails with EFBIG instead
  // of the signal ending the program, so the build's own failure path
  // removes the temporary file and says why, as for a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
}

void NoteTemporaryFile(const std::wstring& path) {
  g_pathSet = 0;
  std::string native = WideToUtf8(path);
  std::replace(native.begin(), native.end(), '\\', '/');  // as the file layer takes it
  if (native.empty() || native.size() >= sizeof g_path) return;
  std::memcpy(g_path, native.c_str(), native.size() + 1);
  g_pathSet = 1;
}

}  // namespace sfx
