/*
 * Loads the GDI+ DLL, looks up its startup, shutdown and drawing exports by name, and starts GDI+
 * only once all are found. A failure at any step leaves started_ false, which keeps api() null and
 * makes the destructor skip the shutdown.
 */
#include "desktop/gdiplus_session.h"

#include "common/dll_search.h"

namespace sfx {

namespace {

// Sets `*entry` to the export `name` of `module`; false when it has none.
template <typename Function>
bool Take(HMODULE module, const char* name, Function* entry) {
  *entry = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *entry != nullptr;
}

}  // namespace

GdiplusSession::GdiplusSession(const wchar_t* dllName) : module_(LoadSystemDll(dllName)) {
  decltype(&Gdiplus::GdiplusStartup) startup = nullptr;
  // Short-circuiting keeps the order: no lookup without a module, and no startup before shutdown_
  // is known, so a started session can be ended.
  if (!module_ || !Take(module_.get(), "GdiplusStartup", &startup) ||
      !Take(module_.get(), "GdiplusShutdown", &shutdown_) || !Resolve()) {
    return;
  }
  Gdiplus::GdiplusStartupInput input;  // version 1, no callback, nothing suppressed
  // The output argument may be null because the background thread is not suppressed; token_ is
  // what the destructor hands back.
  started_ = startup(&token_, &input, nullptr) == Gdiplus::Ok;
}

GdiplusSession::~GdiplusSession() {
  if (started_) shutdown_(token_);
  // The module goes after the shutdown.
}

// Stops at the first missing export; pointers already taken stay in api_, which is then never
// handed out.
bool GdiplusSession::Resolve() {
  const HMODULE m = module_.get();
  return Take(m, "GdipLoadImageFromStreamICM", &api_.LoadImageFromStreamICM) &&
         Take(m, "GdipDisposeImage", &api_.DisposeImage) &&
         Take(m, "GdipGetImageWidth", &api_.GetImageWidth) &&
         Take(m, "GdipGetImageHeight", &api_.GetImageHeight) &&
         Take(m, "GdipImageGetFrameDimensionsCount", &api_.ImageGetFrameDimensionsCount) &&
         Take(m, "GdipImageGetFrameDimensionsList", &api_.ImageGetFrameDimensionsList) &&
         Take(m, "GdipImageGetFrameCount", &api_.ImageGetFrameCount) &&
         Take(m, "GdipImageSelectActiveFrame", &api_.ImageSelectActiveFrame) &&
         Take(m, "GdipGetPropertyItemSize", &api_.GetPropertyItemSize) &&
         Take(m, "GdipGetPropertyItem", &api_.GetPropertyItem) &&
         Take(m, "GdipCreateFromHDC", &api_.CreateFromHDC) &&
         Take(m, "GdipDeleteGraphics", &api_.DeleteGraphics) &&
         Take(m, "GdipDrawImageRectI", &api_.DrawImageRectI);
}

}  // namespace sfx
