// GDI+ loaded from the system folder and started for as long as the object
// lives (version 1, no debug callback, its own background thread). The
// programs link no GDI+ import: only a run that shows a splash loads the DLL,
// and never from the program's own folder, where a planted copy could lie.
// Images and graphics objects must be gone before the session ends.
#pragma once
#include <windows.h>

#include "common/unique_handle.h"
#include "desktop/gdiplus_flat.h"

namespace sfx {

// The flat GDI+ entry points the splash animation draws with, taken from the
// loaded DLL. Only a started session hands one out, with every pointer set.
struct GdiplusApi {
  decltype(&Gdiplus::DllExports::GdipLoadImageFromStreamICM) LoadImageFromStreamICM;
  decltype(&Gdiplus::DllExports::GdipDisposeImage) DisposeImage;
  decltype(&Gdiplus::DllExports::GdipGetImageWidth) GetImageWidth;
  decltype(&Gdiplus::DllExports::GdipGetImageHeight) GetImageHeight;
  decltype(&Gdiplus::DllExports::GdipImageGetFrameDimensionsCount) ImageGetFrameDimensionsCount;
  decltype(&Gdiplus::DllExports::GdipImageGetFrameDimensionsList) ImageGetFrameDimensionsList;
  decltype(&Gdiplus::DllExports::GdipImageGetFrameCount) ImageGetFrameCount;
  decltype(&Gdiplus::DllExports::GdipImageSelectActiveFrame) ImageSelectActiveFrame;
  decltype(&Gdiplus::DllExports::GdipGetPropertyItemSize) GetPropertyItemSize;
  decltype(&Gdiplus::DllExports::GdipGetPropertyItem) GetPropertyItem;
  decltype(&Gdiplus::DllExports::GdipCreateFromHDC) CreateFromHDC;
  decltype(&Gdiplus::DllExports::GdipDeleteGraphics) DeleteGraphics;
  decltype(&Gdiplus::DllExports::GdipDrawImageRectI) DrawImageRectI;
};

class GdiplusSession {
 public:
  // The DLL the session loads by default.
  static constexpr const wchar_t* kDllName = L"gdiplus.dll";

  // Loads `dllName` from the system folder and starts it. Failure is not an
  // error: a system without the DLL, or a DLL that lacks an entry point or
  // does not start, gives a session that is not started.
  explicit GdiplusSession(const wchar_t* dllName = kDllName);
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;

  bool started() const { return started_; }
  // The entry points; null unless started. Valid while the session lives.
  const GdiplusApi* api() const { return started_ ? &api_ : nullptr; }

 private:
  bool Resolve();

  UniqueModule module_;
  GdiplusApi api_ = {};
  decltype(&Gdiplus::GdiplusShutdown) shutdown_ = nullptr;
  ULONG_PTR token_ = 0;
  bool started_ = false;
};

}  // namespace sfx
