// How the animation thread lets time pass, and where it reports each frame it
// has drawn. The real timer waits on the events; tests put in one that
// records the frame order and the delays and decides when the thread ends,
// so that no test depends on the wall clock.
#pragma once
#include <windows.h>

namespace sfx {

class AnimationTimer {
 public:
  virtual ~AnimationTimer() = default;
  // Returns once the pause gate (a manual-reset event) is open.
  virtual void WaitForGate(HANDLE gate) = 0;
  // Lets `ms` milliseconds pass between drawing a frame and selecting the
  // next one; the frame has been sent on to the display before the call. The
  // exit event is passed so that a wait may end early on it; the caller
  // still finishes its step.
  virtual void Settle(HANDLE exitEvent, DWORD ms) = 0;
  // Waits at most `ms` milliseconds for the exit event; true when the thread
  // should end (the event is set).
  virtual bool WaitForExit(HANDLE exitEvent, DWORD ms) = 0;
  // `frame` has just been drawn onto the window.
  virtual void FrameDrawn(UINT frame) = 0;
};

// The timer of the programs: blocking waits on the events, no processor time
// spent while waiting. Stateless; shared by every image.
AnimationTimer& SystemAnimationTimer();

}  // namespace sfx
