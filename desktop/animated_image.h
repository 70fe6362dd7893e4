// An animated GIF drawn onto a window by a thread of its own, so that the
// user-interface thread may block (extraction, waiting for another process)
// while the picture keeps moving.
//
// The image is decoded once with GDI+ from a memory stream over a copy of its
// bytes, through the entry points of a started GdiplusSession, which must
// outlive the object. Each frame is composed over the window pixels captured before
// the first frame, so transparent parts show that background and not the
// previous frame, and goes onto the window's device context in one copy, so
// that the window never holds the background without the frame. The thread
// then sends what it drew on to the display itself, since the
// user-interface thread may not wait for messages meanwhile (which is when
// Wine otherwise does it).
//
// Threads: the user-interface thread loads, starts, pauses and destroys; the
// animation thread alone draws and advances. The pause gate and the exit event
// are their only coordination.
#pragma once
#include <windows.h>
#include <objidl.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "common/unique_handle.h"
#include "common/worker_thread.h"
#include "desktop/animation_timer.h"
#include "desktop/gdiplus_session.h"

namespace sfx {

class AnimatedImage {
 public:
  // Delay used for frames the image gives none for.
  static constexpr DWORD kDefaultFrameDelayMs = 100;
  // Time between drawing a frame and selecting the next one.
  static constexpr DWORD kSettleMs = 60;

  // Loads the GIF stored as resource `name` of type `type` in `module` (null:
  // the program file). There is no failure result: an image that could not be
  // read or decoded has frame count 0 and size 0 x 0 and never animates.
  // Null only when memory for the object itself runs out.
  static std::unique_ptr<AnimatedImage> LoadFromResource(const GdiplusApi& gdiplus, HMODULE module,
                                                         const wchar_t* type, const wchar_t* name);
  // The same for image bytes held elsewhere; they are copied.
  static std::unique_ptr<AnimatedImage> LoadFromBytes(const GdiplusApi& gdiplus, const void* bytes,
                                                      size_t size);

  // Ends the thread (opening the pause gate first so that a paused thread
  // reaches its exit test) and releases everything.
  ~AnimatedImage();
  AnimatedImage(const AnimatedImage&) = delete;
  AnimatedImage& operator=(const AnimatedImage&) = delete;

  bool loaded() const { return loaded_; }        // the bytes reached a stream
  UINT frameCount() const { return frameCount_; }  // along the first frame dimension
  UINT width() const { return width_; }            // pixels; 0 when not decoded
  UINT height() const { return height_; }
  // How long `frame` stays after the next one is selected, in milliseconds:
  // the image's own delay, or kDefaultFrameDelayMs where it has none.
  DWORD FrameDelayMs(UINT frame) const;

  // Starts the thread that draws at (x, y) of `window`'s client area, when the
  // image has more than one frame and no thread runs yet; a still image is
  // never drawn. Returns whether a thread was started. `timer` must outlive
  // the object.
  bool StartAnimation(HWND window, int x, int y, AnimationTimer& timer = SystemAnimationTimer());

  // Closes (true) or opens (false) the pause gate. The thread notices at the
  // start of its next step; the step under way, with its delay, runs to its
  // end first. Does nothing for images of one frame or none.
  void SetPaused(bool pause);

 private:
  explicit AnimatedImage(const GdiplusApi& gdiplus);
  void Load(const void* bytes, size_t size);
  void ReadFrameInformation();
  bool AnimationStep();
  void DrawActiveFrame(HDC window);
  void DrawImage(HDC dc, int x, int y) const;
  static void ThreadMain(void* self);

  // A bitmap in the window's format, selected into a memory device context of
  // its own; empty until made.
  class MemoryBitmap {
   public:
    MemoryBitmap() = default;
    ~MemoryBitmap();
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
    // False, leaving it empty, when GDI has no room for it.
    bool Make(HDC window, int width, int height);
    HDC dc() const { return dc_.get(); }  // null while empty

   private:
    UniqueGdiObject bitmap_;  // released after the context it was selected into
    UniqueMemoryDc dc_;
    HGDIOBJ previous_ = nullptr;
  };

  struct ImageDeleter {
    const GdiplusApi* gdiplus;
    void operator()(void* image) const;
  };
  struct StreamDeleter {
    void operator()(IStream* stream) const { stream->Release(); }
  };

  const GdiplusApi& gdiplus_;
  // Declared so that the image goes before the stream it reads from.
  std::unique_ptr<IStream, StreamDeleter> stream_;
  std::unique_ptr<void, ImageDeleter> image_;  // the GDI+ image
  WorkerThread thread_;
  UniqueKernelHandle pauseGate_;  // manual reset, created open
  UniqueKernelHandle exitEvent_;  // manual reset, created not set
  UINT frameCount_ = 0;
  UINT width_ = 0;
  UINT height_ = 0;
  std::vector<UINT> delays_;  // hundredths of a second, one per frame as stored
  bool loaded_ = false;
  bool paused_ = false;  // written by the user-interface thread only

  // Used by the animation thread only, once started.
  HWND window_ = nullptr;
  int x_ = 0;
  int y_ = 0;
  AnimationTimer* timer_ = nullptr;
  UINT position_ = 0;     // the frame to select next
  UINT activeFrame_ = 0;  // the frame selected last, the one drawn
  MemoryBitmap background_;  // the window pixels under the image, before the first frame
  MemoryBitmap frame_;       // where each frame is composed; empty: drawn on the window
};

}  // namespace sfx
