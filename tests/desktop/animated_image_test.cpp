// The animation thread, timed by a scripted timer that records what the thread
// draws and waits for and lets no real time pass, drawing onto a real window
// whose pixels are read back from the window and from the screen.
#include "desktop/animated_image.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "desktop/gdiplus_session.h"
#include "tests/desktop/gif_builder.h"

namespace sfx {
namespace {

using test::GifFrame;

// Answers the first `freeWaits` delay waits at once (no time passes); at the
// next one the thread parks until it is released (the wait then times out)
// or the exit event is set.
class ScriptedTimer : public AnimationTimer {
 public:
  explicit ScriptedTimer(int freeWaits) : freeWaits_(freeWaits) {}
  ~ScriptedTimer() override {
    CloseHandle(parked_);
    CloseHandle(release_);
    CloseHandle(atClosedGate_);
  }

  void WaitForGate(HANDLE gate) override {
    if (WaitForSingleObject(gate, 0) == WAIT_TIMEOUT) SetEvent(atClosedGate_);
    WaitForSingleObject(gate, INFINITE);
  }
  void Settle(HANDLE, DWORD ms) override {
    // What the screen shows there by now: the frame must have left the
    // window's own pixels for the display, although no thread of this
    // process waits for messages.
    HDC screen = GetDC(nullptr);
    COLORREF pixel = GetPixel(screen, screenProbe_.x, screenProbe_.y);
    ReleaseDC(nullptr, screen);
    std::lock_guard<std::mutex> lock(mutex_);
    settles_.push_back(ms);
    screenColours_.push_back(pixel);
  }
  bool WaitForExit(HANDLE exitEvent, DWORD ms) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waits_.push_back(ms);
      if (static_cast<int>(waits_.size()) <= freeWaits_) return false;
    }
    SetEvent(parked_);
    HANDLE events[] = {exitEvent, release_};
    return WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0;
  }
  void FrameDrawn(UINT frame) override {
    // What the window shows now, read back from the screen.
    HDC dc = GetDC(window_);
    COLORREF pixel = GetPixel(dc, probeX_, probeY_);
    ReleaseDC(window_, dc);
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(frame);
    colours_.push_back(pixel);
  }

  void Probe(HWND window, int x, int y) {
    window_ = window;
    probeX_ = x;
    probeY_ = y;
    screenProbe_ = {x, y};
    ClientToScreen(window, &screenProbe_);
  }
  bool WaitParked() { return WaitForSingleObject(parked_, 10000) == WAIT_OBJECT_0; }
  bool WaitAtClosedGate() { return WaitForSingleObject(atClosedGate_, 10000) == WAIT_OBJECT_0; }
  void Release() { SetEvent(release_); }

  std::vector<UINT> frames() const { return Copy(frames_); }
  std::vector<COLORREF> colours() const { return Copy(colours_); }
  std::vector<COLORREF> screenColours() const { return Copy(screenColours_); }
  std::vector<DWORD> settles() const { return Copy(settles_); }
  std::vector<DWORD> waits() const { return Copy(waits_); }

 private:
  template <typename T>
  std::vector<T> Copy(const std::vector<T>& v) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return v;
  }

  const int freeWaits_;
  HANDLE parked_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE release_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE atClosedGate_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HWND window_ = nullptr;
  int probeX_ = 0;
  int probeY_ = 0;
  POINT screenProbe_ = {};
  mutable std::mutex mutex_;
  std::vector<UINT> frames_;
  std::vector<COLORREF> colours_;
  std::vector<COLORREF> screenColours_;  // at each settle
  std::vector<DWORD> settles_;
  std::vector<DWORD> waits_;
};

// A visible popup window to draw on, with a white background.
class TestWindow {
 public:
  TestWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"SfxAnimationTestWindow";
    RegisterClassW(&wc);
    // Shown without activation: Wine then leaves the window to itself
    // instead of waiting for a window manager that Xvfb does not have.
    window_ = CreateWindowExW(WS_EX_NOACTIVATE, wc.lpszClassName, L"", WS_POPUP, 100, 100, 64, 64,
                              nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(window_);
    HDC dc = GetDC(window_);
    RECT all = {0, 0, 64, 64};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(window_, dc);
  }
  ~TestWindow() { DestroyWindow(window_); }
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

class AnimatedImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gdiplus_ = new GdiplusSession();
    ASSERT_TRUE(gdiplus_->started());
  }
  static void TearDownTestSuite() {
    delete gdiplus_;
    gdiplus_ = nullptr;
  }
  static std::unique_ptr<AnimatedImage> Load(const std::vector<GifFrame>& frames) {
    const std::string gif = test::MakeGif(8, 8, frames);
    return AnimatedImage::LoadFromBytes(*gdiplus_->api(), gif.data(), gif.size());
  }

  static GdiplusSession* gdiplus_;
  TestWindow window_;
};
GdiplusSession* AnimatedImageTest::gdiplus_ = nullptr;

constexpr COLORREF kRedPixel = RGB(255, 0, 0);
constexpr COLORREF kGreenPixel = RGB(0, 255, 0);
constexpr COLORREF kBluePixel = RGB(0, 0, 255);
constexpr COLORREF kWhitePixel = RGB(255, 255, 255);

TEST_F(AnimatedImageTest, FramesLagOneStepBehindTheSelectionAndWaitForTheNextFramesDelay) {
  static const struct {
    const char* name;
    std::vector<GifFrame> frames;
    int steps;
    std::vector<UINT> drawn;
    std::vector<DWORD> waits;  // after each drawing, besides the 60 ms
  } kCases[] = {
      {"delays 10, 20, 30",
       {{test::kRed, 10}, {test::kGreen, 20}, {test::kBlue, 30}},
       8,
       {0, 0, 1, 2, 0, 1, 2, 0},
       {200, 300, 100, 200, 300, 100, 200, 300}},
      {"delays 50, 5", {{test::kRed, 50}, {test::kGreen, 5}}, 5, {0, 0, 1, 0, 1}, {50, 500, 50, 500, 50}},
  };
  const COLORREF kColourOf[] = {kRedPixel, kGreenPixel, kBluePixel};
  for (const auto& c : kCases) {
    ScriptedTimer timer(c.steps - 1);
    std::unique_ptr<AnimatedImage> image = Load(c.frames);
    ASSERT_EQ(c.frames.size(), image->frameCount()) << c.name;
    timer.Probe(window_.get(), 4 + 3, 4 + 3);
    ASSERT_TRUE(image->StartAnimation(window_.get(), 4, 4, timer)) << c.name;
    ASSERT_TRUE(timer.WaitParked()) << c.name;

    EXPECT_EQ(c.drawn, timer.frames()) << c.name;
    EXPECT_EQ(c.waits, timer.waits()) << c.name;
    EXPECT_EQ(std::vector<DWORD>(c.steps, AnimatedImage::kSettleMs), timer.settles()) << c.name;
    // The window really shows the frame that was reported as drawn.
    std::vector<COLORREF> expected;
    for (UINT f : c.drawn) expected.push_back(kColourOf[f]);
    EXPECT_EQ(expected, timer.colours()) << c.name;
    // And so does the screen, each time before the thread waits, while this
    // thread waits without a message loop.
    EXPECT_EQ(expected, timer.screenColours()) << c.name;
  }
}

TEST_F(AnimatedImageTest, TransparentPartsShowTheBackgroundCapturedBeforeTheFirstFrame) {
  // Frame 0 is wholly transparent: each time it is drawn the window shows the
  // white captured before the first frame, also right after the red frame 1.
  ScriptedTimer timer(3);  // outlives the image and its thread
  std::unique_ptr<AnimatedImage> image =
      Load({{test::kGreen, 10, /*transparent=*/true}, {test::kRed, 10}});
  timer.Probe(window_.get(), 3, 3);
  ASSERT_TRUE(image->StartAnimation(window_.get(), 0, 0, timer));
  ASSERT_TRUE(timer.WaitParked());
  EXPECT_EQ((std::vector<UINT>{0, 0, 1, 0}), timer.frames());
  EXPECT_EQ((std::vector<COLORREF>{kWhitePixel, kWhitePixel, kRedPixel, kWhitePixel}), timer.colours());
}

TEST_F(AnimatedImageTest, PauseTakesEffectAfterTheCurrentDelayAndResumeDrawsAgain) {
  ScriptedTimer timer(1);  // parks in the delay after the second drawing
  std::unique_ptr<AnimatedImage> image = Load({{test::kRed, 10}, {test::kGreen, 10}});
  timer.Probe(window_.get(), 1, 1);
  ASSERT_TRUE(image->StartAnimation(window_.get(), 0, 0, timer));
  ASSERT_TRUE(timer.WaitParked());
  image->SetPaused(true);
  image->SetPaused(true);  // twice: still one closed gate
  timer.Release();         // the delay under way ends
  ASSERT_TRUE(timer.WaitAtClosedGate());
  EXPECT_EQ(2u, timer.frames().size());
  EXPECT_EQ(2u, timer.waits().size());

  image->SetPaused(false);
  ASSERT_TRUE(timer.WaitParked());
  EXPECT_EQ((std::vector<UINT>{0, 0, 1}), timer.frames());
}

TEST_F(AnimatedImageTest, DestroyingAPausedImageEndsItsThread) {
  ScriptedTimer timer(0);
  std::unique_ptr<AnimatedImage> image = Load({{test::kRed, 10}, {test::kGreen, 10}});
  timer.Probe(window_.get(), 1, 1);
  ASSERT_TRUE(image->StartAnimation(window_.get(), 0, 0, timer));
  ASSERT_TRUE(timer.WaitParked());
  image->SetPaused(true);
  timer.Release();
  ASSERT_TRUE(timer.WaitAtClosedGate());
  image.reset();  // returns only once the thread has ended
  EXPECT_EQ(2u, timer.waits().size());  // it passed the gate and ended at its next delay wait
}

TEST_F(AnimatedImageTest, StillBrokenOrEmptyImagesNeverAnimate) {
  const std::string still = test::MakeGif(8, 6, {{test::kRed, 10}});
  const std::string broken = "GIF89a this is not an image";
  static const struct {
    const char* name;
    const std::string* bytes;
    bool loaded;
    UINT frames;
    UINT width;
  } kCases[] = {
      {"one frame", &still, true, 1, 8},
      {"undecodable", &broken, true, 0, 0},
  };
  for (const auto& c : kCases) {
    auto image = AnimatedImage::LoadFromBytes(*gdiplus_->api(), c.bytes->data(), c.bytes->size());
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(c.loaded, image->loaded()) << c.name;
    EXPECT_EQ(c.frames, image->frameCount()) << c.name;
    EXPECT_EQ(c.width, image->width()) << c.name;
    ScriptedTimer timer(0);
    image->SetPaused(true);  // no effect without animation
    EXPECT_FALSE(image->StartAnimation(window_.get(), 0, 0, timer)) << c.name;
    EXPECT_TRUE(timer.frames().empty()) << c.name;
  }
  auto empty = AnimatedImage::LoadFromBytes(*gdiplus_->api(), "", 0);
  EXPECT_FALSE(empty->loaded());
  auto missing =
      AnimatedImage::LoadFromResource(*gdiplus_->api(), nullptr, L"GIF", L"NO_SUCH_IMAGE");
  EXPECT_FALSE(missing->loaded());
  EXPECT_EQ(0u, missing->frameCount());
}

TEST_F(AnimatedImageTest, DelaysComeFromTheImageAndOnlyMissingValuesUseTheDefault) {
  // GDI+ reports 0 for a frame without its own graphic control extension; a
  // frame beyond the stored values (a short property) gets the default.
  auto image = Load({{test::kRed, -1}, {test::kGreen, 0}, {test::kBlue, 7}});
  ASSERT_EQ(3u, image->frameCount());
  EXPECT_EQ(0u, image->FrameDelayMs(0));
  EXPECT_EQ(0u, image->FrameDelayMs(1));
  EXPECT_EQ(70u, image->FrameDelayMs(2));
  EXPECT_EQ(AnimatedImage::kDefaultFrameDelayMs, image->FrameDelayMs(3));
}

}  // namespace
}  // namespace sfx
