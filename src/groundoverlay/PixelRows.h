// Pixel rows of a platform pixel map turned into an RGBA bitmap: the part of an image import
// that needs no script runtime, so that every layout can be tested on its own.
#pragma once

#include <cstdint>

#include "groundoverlay/BitmapContext.h"

namespace orbmap {

// The platform's pixel formats this library reads (the values of its pixel-map API).
enum PixelRowFormat : int32_t { kPixelRGB565 = 2, kPixelRGBA8888 = 3, kPixelBGRA8888 = 4 };

struct PixelRowsInfo {
    uint64_t width = 0, height = 0;
    uint64_t rowSize = 0;  // bytes from one row to the next
    int32_t format = 0;
};

// false, with a line under `tag`, when no bitmap can be made from rows of this shape:
// another format, an empty image, rows shorter than the width.
bool pixelRowsUsable(const PixelRowsInfo& info, const char* tag);

// A new RGBA context (the caller owns it) from rows of a usable shape, or null when its memory
// cannot be had. RGBA_8888 rows are copied as they are, BGRA_8888 and RGB_565 converted; row
// padding is dropped. With maxSide, a larger image is scaled down to it on its longer side
// while read (each pixel the mean of the ones it covers, the aspect kept), so that no more than
// maxSide² pixels are ever copied.
veldkit::BitmapContext* copyPixelRows(const PixelRowsInfo& info, const uint8_t* pixels, const char* tag,
                                      uint64_t maxSide = 0);

}  // namespace orbmap
