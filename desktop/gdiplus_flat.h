// The GDI+ flat interface, with what the headers leave for the caller.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

namespace sfx {

// The time dimension of an animated image: the frames of a GIF. Spelt out
// here because the headers only declare it.
constexpr GUID kFrameDimensionTime = {
    0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};

}  // namespace sfx
