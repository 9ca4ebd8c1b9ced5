// Imports a script pixel map into an RGBA bitmap.
#pragma once

#include <pixelmap/native_pixel_map.h>

#include "groundoverlay/BitmapContext.h"

namespace orbmap {

class BitMapUtil {
  public:
    // A new RGBA context (the caller owns it) or null. RGBA_8888 pixels are copied as they
    // are, BGRA_8888 and RGB_565 are converted to RGBA; rows are copied one by one, so row
    // padding is dropped. Other formats, rows shorter than the width, empty images and
    // pixels that cannot be accessed give null and a log line. With maxSide, a larger image is
    // scaled down (each pixel the mean of the ones it covers, keeping the aspect) while read,
    // so that no more than maxSide² pixels are ever copied.
    static veldkit::BitmapContext* createBitmapContext(NativePixelMap* pixelMap, uint64_t maxSide = 0);

    // Whose log lines an import writes.
    enum class Caller { BitMapUtil, GroundOverlayParam };
    static veldkit::BitmapContext* importPixelMap(NativePixelMap* pixelMap, Caller caller, uint64_t maxSide = 0);
};

}  // namespace orbmap
