// The splash set-up on a plain popup window, with the test program's own
// splash resource (wizstart's 60 x 60 image).
#include "desktop/splash_window.h"

#include <gtest/gtest.h>


namespace sfx {
namespace {

// The splash GIF the test program carries (splash_test.rc).
constexpr ImageResource kTestSplash{L"GIF", L"ARCHIVE"};

class SplashWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SfxSplashTestWindow";
    RegisterClassW(&wc);
    // Not activated when shown: Wine then leaves the window to itself instead
    // of waiting for a window manager that Xvfb does not have.
    window_ = CreateWindowExW(WS_EX_NOACTIVATE, wc.lpszClassName, L"", WS_POPUP, 10, 20, 30, 40,
                              nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, window_);
  }
  // The window is left to end with the test process: the set-up shows it
  // activated, and Wine then waits two seconds for a window manager that
  // Xvfb lacks before a destroyed window counts as gone.

  RECT Rect() const {
    RECT r = {};
    GetWindowRect(window_, &r);
    return r;
  }

  HWND window_ = nullptr;
};

TEST_F(SplashWindowTest, ImageSizesCentresShowsAndAnimatesTheLayeredWindow) {
  SplashWindow splash;
  splash.SetUp(window_, GetModuleHandleW(nullptr), kTestSplash);
  ASSERT_NE(nullptr, splash.image());
  EXPECT_GT(splash.image()->frameCount(), 1u);

  const RECT r = Rect();
  EXPECT_EQ(60, r.right - r.left);
  EXPECT_EQ(60, r.bottom - r.top);
  // (482, 354) on a 1024 x 768 screen
  EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - 60) / 2, r.left);
  EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) - 60) / 2, r.top);
  EXPECT_TRUE(IsWindowVisible(window_));

  EXPECT_TRUE(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_LAYERED);
  COLORREF key = 1;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(window_, &key, nullptr, &flags));
  EXPECT_EQ(RGB(0, 0, 0), key);
  EXPECT_EQ(static_cast<DWORD>(LWA_COLORKEY), flags);
  // Destroying the SplashWindow ends the real timer's thread promptly.
}

TEST_F(SplashWindowTest, WithoutTheImageOrWithoutGdiplusTheWindowIsHidden) {
  static const struct {
    const char* name;
    const wchar_t* resources;  // module holding the image; null: this program
    const wchar_t* gdiplusDll;
  } kCases[] = {
      {"no image", L"kernel32.dll", GdiplusSession::kDllName},
      {"no such DLL in the system folder", nullptr, L"sfx_no_such_gdiplus.dll"},
      {"a system DLL without the GDI+ entries", nullptr, L"version.dll"},
  };
  for (const auto& c : kCases) {
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    SplashWindow splash;
    splash.SetUp(window_, c.resources ? GetModuleHandleW(c.resources) : nullptr, kTestSplash,
                 c.gdiplusDll);
    EXPECT_EQ(nullptr, splash.image()) << c.name;
    EXPECT_FALSE(IsWindowVisible(window_)) << c.name;
    EXPECT_TRUE(GetWindowLongPtrW(window_, GWL_EXSTYLE) & WS_EX_LAYERED) << c.name;
  }
}

TEST_F(SplashWindowTest, CenterOnScreenRoundsTowardZero) {
  const int cx = GetSystemMetrics(SM_CXSCREEN);
  const int cy = GetSystemMetrics(SM_CYSCREEN);
  static const struct {
    int extraWidth;  // beyond the screen's
    int extraHeight;
  } kCases[] = {{-964, -708}, {-1, -1}, {3, 5}, {977, 1}};
  for (const auto& c : kCases) {
    const int w = cx + c.extraWidth;
    const int h = cy + c.extraHeight;
    MoveWindow(window_, 7, 9, w, h, FALSE);
    CenterOnScreen(window_);
    const RECT r = Rect();
    EXPECT_EQ(-c.extraWidth / 2, r.left) << w;  // -3 / 2 is -1, not -2
    EXPECT_EQ(-c.extraHeight / 2, r.top) << h;
    EXPECT_EQ(w, r.right - r.left);
  }
}

}  // namespace
}  // namespace sfx
