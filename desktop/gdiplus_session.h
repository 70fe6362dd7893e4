// GDI+ started for as long as the object lives (version 1, no debug callback,
// its own background thread). Images and graphics objects must be gone before
// it ends.
#pragma once
#include <windows.h>

namespace sfx {

class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;

  // False when GDI+ could not start; later GDI+ calls then fail, images read
  // as 0 x 0 with no frames.
  bool started() const { return started_; }

 private:
  ULONG_PTR token_ = 0;
  bool started_ = false;
};

}  // namespace sfx
