#include "desktop/animation_timer.h"

namespace sfx {

namespace {

class EventTimer final : public AnimationTimer {
 public:
  void WaitForGate(HANDLE gate) override { WaitForSingleObject(gate, INFINITE); }
  // A wait on the exit event rather than a busy loop on the tick count: the
  // same pause, without keeping a processor busy, and a quicker end.
  void Settle(HANDLE exitEvent, DWORD ms) override { WaitForSingleObject(exitEvent, ms); }
  // A failed wait ends the thread too, rather than letting it spin.
  bool WaitForExit(HANDLE exitEvent, DWORD ms) override {
    return WaitForSingleObject(exitEvent, ms) != WAIT_TIMEOUT;
  }
  void FrameDrawn(UINT) override {}
};

// Stateless and constant-initialised: no first-use guard is needed.
EventTimer g_timer;

}  // namespace

AnimationTimer& SystemAnimationTimer() { return g_timer; }

}  // namespace sfx
