#include "desktop/animated_image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "common/resource_bytes.h"
#include "desktop/gdiplus_flat.h"

namespace sfx {

namespace {

// A movable memory copy of `bytes` as a stream that frees the memory when
// released; null when memory or the stream cannot be had.
IStream* CreateStreamOverCopy(const void* bytes, size_t size) {
  UniqueGlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!memory) return nullptr;
  void* target = GlobalLock(memory.get());
  if (target == nullptr) return nullptr;
  std::memcpy(target, bytes, size);
  GlobalUnlock(memory.get());
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(memory.get(), TRUE, &stream) != S_OK) return nullptr;
  memory.release();  // the stream owns it now
  return stream;
}

// A device context from GetDC, given back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A GDI+ graphics object on a device context.
class Graphics {
 public:
  Graphics(const GdiplusApi& gdiplus, HDC dc) : gdiplus_(gdiplus) {
    if (gdiplus_.CreateFromHDC(dc, &graphics_) != Gdiplus::Ok) graphics_ = nullptr;
  }
  ~Graphics() {
    if (graphics_ != nullptr) gdiplus_.DeleteGraphics(graphics_);
  }
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  Gdiplus::GpGraphics* get() const { return graphics_; }

 private:
  const GdiplusApi& gdiplus_;
  Gdiplus::GpGraphics* graphics_ = nullptr;
};

// Under Wine a window's pixels reach the display when a thread of the process
// waits for messages, or when drawing goes on into a window whose earlier
// drawing has waited there for more than 50 ms. The programs' user-interface
// thread does not wait for messages while the splash shows, so the thread
// that drew waits that way itself, for no time and for no message. On
// Windows the pixels are on their way already and the call returns at once.
void SendDrawingToDisplay() { MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0); }

}  // namespace

void AnimatedImage::ImageDeleter::operator()(void* image) const {
  gdiplus->DisposeImage(static_cast<Gdiplus::GpImage*>(image));
}

AnimatedImage::AnimatedImage(const GdiplusApi& gdiplus)
    : gdiplus_(gdiplus),
      image_(nullptr, ImageDeleter{&gdiplus}),
      pauseGate_(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      exitEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

std::unique_ptr<AnimatedImage> AnimatedImage::LoadFromResource(const GdiplusApi& gdiplus,
                                                               HMODULE module, const wchar_t* type,
                                                               const wchar_t* name) {
  std::unique_ptr<AnimatedImage> image(new (std::nothrow) AnimatedImage(gdiplus));
  if (!image) return image;
  ResourceBytes bytes;
  if (FindResourceBytes(module, type, name, &bytes)) image->Load(bytes.data, bytes.size);
  return image;
}

std::unique_ptr<AnimatedImage> AnimatedImage::LoadFromBytes(const GdiplusApi& gdiplus,
                                                            const void* bytes, size_t size) {
  std::unique_ptr<AnimatedImage> image(new (std::nothrow) AnimatedImage(gdiplus));
  if (image) image->Load(bytes, size);
  return image;
}

void AnimatedImage::Load(const void* bytes, size_t size) {
  if (size < 1) return;
  stream_.reset(CreateStreamOverCopy(bytes, size));
  loaded_ = static_cast<bool>(stream_);
  if (!loaded_) return;
  Gdiplus::GpImage* image = nullptr;
  if (gdiplus_.LoadImageFromStreamICM(stream_.get(), &image) != Gdiplus::Ok) return;
  image_.reset(image);
  gdiplus_.GetImageWidth(image, &width_);
  gdiplus_.GetImageHeight(image, &height_);
  ReadFrameInformation();
}

void AnimatedImage::ReadFrameInformation() {
  auto* image = static_cast<Gdiplus::GpImage*>(image_.get());
  UINT dimensions = 0;
  if (gdiplus_.ImageGetFrameDimensionsCount(image, &dimensions) != Gdiplus::Ok || dimensions == 0) {
    return;
  }
  std::vector<GUID> ids(dimensions);
  if (gdiplus_.ImageGetFrameDimensionsList(image, ids.data(), dimensions) != Gdiplus::Ok) return;
  UINT count = 0;
  if (gdiplus_.ImageGetFrameCount(image, &ids[0], &count) != Gdiplus::Ok) return;
  frameCount_ = count;

  UINT size = 0;
  if (gdiplus_.GetPropertyItemSize(image, PropertyTagFrameDelay, &size) != Gdiplus::Ok ||
      size < sizeof(Gdiplus::PropertyItem)) {
    return;  // no delays stored: every frame gets the default
  }
  std::vector<unsigned char> block(size);
  auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(block.data());
  if (gdiplus_.GetPropertyItem(image, PropertyTagFrameDelay, size, item) != Gdiplus::Ok) return;
  if (item->type != PropertyTagTypeLong || item->value == nullptr) return;
  // Only as many values as the item holds; later frames use the default.
  const size_t values = std::min<size_t>(item->length, size - sizeof(*item)) / sizeof(UINT);
  delays_.resize(values);
  std::memcpy(delays_.data(), item->value, values * sizeof(UINT));
}

DWORD AnimatedImage::FrameDelayMs(UINT frame) const {
  return frame < delays_.size() ? delays_[frame] * 10 : kDefaultFrameDelayMs;
}

bool AnimatedImage::StartAnimation(HWND window, int x, int y, AnimationTimer& timer) {
  // A running thread keeps its window and its captured background: changing
  // them underneath it would race with its drawing.
  if (thread_.handle() != nullptr) return false;
  window_ = window;
  x_ = x;
  y_ = y;
  timer_ = &timer;
  if (!loaded_ || frameCount_ <= 1 || !pauseGate_ || !exitEvent_) return false;

  return thread_.Start(&ThreadMain, this);
}

void AnimatedImage::SetPaused(bool pause) {
  if (frameCount_ <= 1) return;
  if (pause && !paused_) ResetEvent(pauseGate_.get());
  if (!pause && paused_) SetEvent(pauseGate_.get());
  paused_ = pause;
}

AnimatedImage::~AnimatedImage() {
  if (thread_.handle() != nullptr) {
    SetPaused(false);
    SetEvent(exitEvent_.get());
    thread_.Join();
  }
  // The members release the rest: background, image, then its stream.
}

void AnimatedImage::ThreadMain(void* self) {
  auto* image = static_cast<AnimatedImage*>(self);
  image->position_ = 0;
  while (!image->AnimationStep()) {
  }
}

// One pass: draw the active frame, settle, select the next frame, then wait
// out its delay. The drawn frame lags one step behind the selection, so the
// first two passes both show frame 0.
bool AnimatedImage::AnimationStep() {
  timer_->WaitForGate(pauseGate_.get());
  bool drawn = false;
  {
    WindowDc dc(window_);
    // When GetDC fails the frame is skipped but still advanced and waited for.
    if (dc.get() != nullptr) {
      const int width = static_cast<int>(width_);
      const int height = static_cast<int>(height_);
      if (background_.dc() == nullptr && background_.Make(dc.get(), width, height)) {
        BitBlt(background_.dc(), 0, 0, width, height, dc.get(), x_, y_, SRCCOPY);
        frame_.Make(dc.get(), width, height);
      }
      DrawActiveFrame(dc.get());
      drawn = true;
      timer_->FrameDrawn(activeFrame_);
    }
  }
  if (drawn) SendDrawingToDisplay();
  timer_->Settle(exitEvent_.get(), kSettleMs);
  gdiplus_.ImageSelectActiveFrame(static_cast<Gdiplus::GpImage*>(image_.get()),
                                  &kFrameDimensionTime, position_);
  activeFrame_ = position_;
  position_ = position_ + 1 == frameCount_ ? 0 : position_ + 1;
  return timer_->WaitForExit(exitEvent_.get(), FrameDelayMs(position_));
}

// The background and the frame over it are put together off the window and
// copied onto it in one piece, so that the window never holds the bare
// background: Wine sends a window's pixels to the display after any drawing
// that comes more than 50 ms after earlier drawing not yet sent, which the
// copy of the background would be, and with black as the colour key the
// splash would vanish from the screen. Only when GDI has no room for the
// buffer are the two drawn onto the window one after the other.
void AnimatedImage::DrawActiveFrame(HDC window) {
  const int width = static_cast<int>(width_);
  const int height = static_cast<int>(height_);
  if (frame_.dc() == nullptr) {
    if (background_.dc() != nullptr) {
      BitBlt(window, x_, y_, width, height, background_.dc(), 0, 0, SRCCOPY);
    }
    DrawImage(window, x_, y_);
    return;
  }
  BitBlt(frame_.dc(), 0, 0, width, height, background_.dc(), 0, 0, SRCCOPY);
  DrawImage(frame_.dc(), 0, 0);
  BitBlt(window, x_, y_, width, height, frame_.dc(), 0, 0, SRCCOPY);
}

// The graphics object is gone when this returns, so that all of its drawing
// is in `dc`.
void AnimatedImage::DrawImage(HDC dc, int x, int y) const {
  Graphics graphics(gdiplus_, dc);
  if (graphics.get() == nullptr) return;
  gdiplus_.DrawImageRectI(graphics.get(), static_cast<Gdiplus::GpImage*>(image_.get()), x, y,
                     static_cast<INT>(width_), static_cast<INT>(height_));
}

bool AnimatedImage::MemoryBitmap::Make(HDC window, int width, int height) {
  UniqueMemoryDc dc(CreateCompatibleDC(window));
  UniqueGdiObject bitmap(CreateCompatibleBitmap(window, width, height));
  if (!dc || !bitmap) return false;
  previous_ = SelectObject(dc.get(), bitmap.get());
  bitmap_ = std::move(bitmap);
  dc_ = std::move(dc);
  return true;
}

AnimatedImage::MemoryBitmap::~MemoryBitmap() {
  if (dc_) SelectObject(dc_.get(), previous_);
}

}  // namespace sfx
