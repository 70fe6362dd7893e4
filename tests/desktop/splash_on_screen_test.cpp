// The splash as people see it: read back from the screen, not from the
// window's own pixels, while the thread that made the window is blocked
// without a message loop, as sfxstub's package check and wizstart's flow
// block it. Uses the test program's splash resource (wizstart's 60 x 60
// image, animated on pure black).
#include <gtest/gtest.h>

#include <vector>

#include "common/unique_handle.h"
#include "desktop/splash_window.h"

namespace sfx {
namespace {

// The splash GIF the test program carries (splash_test.rc).
constexpr ImageResource kTestSplash{L"GIF", L"ARCHIVE"};

using Pixels = std::vector<DWORD>;  // 0x00RRGGBB, top row first

// What the screen shows in `area`, copied from the screen's device context:
// the composed picture, so see-through parts show what lies below.
Pixels Screenshot(const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  UniqueGdiObject bitmap(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  UniqueMemoryDc memory(CreateCompatibleDC(screen));
  Pixels pixels;
  if (bitmap && memory) {
    HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    BitBlt(memory.get(), 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();  // the section's bits are read directly below
    SelectObject(memory.get(), previous);
    const DWORD* p = static_cast<const DWORD*>(bits);
    for (int i = 0; i < width * height; ++i) pixels.push_back(p[i] & 0x00FFFFFF);
  }
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Screenshots taken from a thread of its own every 40 ms for 1.5 s.
struct Watch {
  RECT area = {};
  std::vector<Pixels> shots;

  static DWORD WINAPI Run(void* self) {
    auto* watch = static_cast<Watch*>(self);
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < 1500) {
      watch->shots.push_back(Screenshot(watch->area));
      Sleep(40);
    }
    return 0;
  }
};

TEST(SplashOnScreenTest, FramesReachTheScreenWhileTheWindowsThreadIsBlockedAndHidingRemovesThem) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"SfxSplashOnScreenTestWindow";
  RegisterClassW(&wc);
  // Not activated when made: Wine then leaves the window to itself instead
  // of waiting for a window manager that Xvfb does not have.
  HWND window = CreateWindowExW(WS_EX_NOACTIVATE, wc.lpszClassName, L"", WS_POPUP, 10, 20, 30, 40,
                                nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(nullptr, window);

  // Where the 60 x 60 splash goes, and what the screen shows there without it.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - 60) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - 60) / 2;
  Watch watch;
  watch.area = {left, top, left + 60, top + 60};
  const Pixels background = Screenshot(watch.area);
  ASSERT_FALSE(background.empty());

  SplashWindow splash;
  splash.SetUp(window, GetModuleHandleW(nullptr), kTestSplash);
  ASSERT_NE(nullptr, splash.image());
  RECT placed = {};
  GetWindowRect(window, &placed);
  ASSERT_TRUE(EqualRect(&watch.area, &placed));

  // This thread now waits without pumping messages, as the programs do while
  // the splash shows.
  UniqueKernelHandle watcher(CreateThread(nullptr, 0, &Watch::Run, &watch, 0, nullptr));
  ASSERT_TRUE(watcher);
  // The watcher ends on its own after 1.5 s.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watcher.get(), INFINITE));

  // Two different pictures, neither of them the bare background: the frames
  // move on the screen, not only in the window's pixels.
  const Pixels* first = nullptr;
  const Pixels* second = nullptr;
  for (const Pixels& shot : watch.shots) {
    if (shot == background) continue;
    if (first == nullptr) first = &shot;
    else if (shot != *first) second = &shot;
  }
  EXPECT_NE(nullptr, first) << "the splash never reached the screen";
  EXPECT_NE(nullptr, second) << "the splash did not move on the screen";

  // Hidden by its own thread, it leaves the screen as it was, even though the
  // animation thread goes on drawing into it.
  ShowWindow(window, SW_HIDE);
  Sleep(300);  // a couple of frames' time
  EXPECT_EQ(background, Screenshot(watch.area)) << "the hidden splash is still on the screen";
  // The window is left to end with the test process, as in the programs.
}

}  // namespace
}  // namespace sfx
