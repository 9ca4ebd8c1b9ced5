/*
 * Opens the pixels of a platform pixel map just long enough to copy them into a bitmap of their
 * own. The image info is judged first, the pixels are accessed only for a usable shape, and
 * copyPixelRows does the conversion in between. The caller argument affects only the log lines.
 */
#include "groundoverlay/script/BitMapUtil.h"

#include "engine/LogUtil.h"
#include "groundoverlay/PixelRows.h"

namespace orbmap {

veldkit::BitmapContext* BitMapUtil::createBitmapContext(NativePixelMap* pixelMap, uint64_t maxSide) {
    return importPixelMap(pixelMap, Caller::BitMapUtil, maxSide);
}

veldkit::BitmapContext* BitMapUtil::importPixelMap(NativePixelMap* pixelMap, Caller caller, uint64_t maxSide) {
    if (!pixelMap) return nullptr;
    const bool param = caller == Caller::GroundOverlayParam;
    const char* tag = param ? "GroundOverlayParam" : "BitMapUtil";
    OhosPixelMapInfo info{};
    if (OH_PixelMap_GetImageInfo(pixelMap, &info) != OHOS_IMAGE_RESULT_SUCCESS) {
        LogUtil::d(tag, "createBitmapContext image info not available");
        return nullptr;
    }
    if (param)
        LogUtil::i(tag, "width:%d height:%d rowSize:%d format:%d ", int(info.width), int(info.height),
                   int(info.rowSize), int(info.pixelFormat));
    else
        LogUtil::d(tag, "createBitmapContext width:%d height:%d rowSize:%d format:%d ", int(info.width),
                   int(info.height), int(info.rowSize), int(info.pixelFormat));

    // The platform's format number is passed on below without translation, so the two enumerations
    // must agree; a mismatch would have rows read in the wrong layout.
    static_assert(int(kPixelRGBA8888) == int(OHOS_PIXEL_MAP_FORMAT_RGBA_8888) &&
                      int(kPixelBGRA8888) == int(OHOS_PIXEL_MAP_FORMAT_BGRA_8888) &&
                      int(kPixelRGB565) == int(OHOS_PIXEL_MAP_FORMAT_RGB_565),
                  "the platform's pixel formats");
    const PixelRowsInfo rows{info.width, info.height, info.rowSize, info.pixelFormat};
    // Checked before the pixels are accessed, so a rejected image leaves no access to end.
    if (!pixelRowsUsable(rows, tag)) return nullptr;

    void* pixelAddr = nullptr;
    const int32_t access = OH_PixelMap_AccessPixels(pixelMap, &pixelAddr);
    if (param)
        LogUtil::d(tag, "nativePixelMap:%p, pixelAddr:%p", static_cast<void*>(pixelMap), pixelAddr);
    else
        LogUtil::d(tag, "createBitmapContext nativePixelMap:%p, pixelAddr:%p", static_cast<void*>(pixelMap),
                   pixelAddr);
    if (access != OHOS_IMAGE_RESULT_SUCCESS || !pixelAddr) {
        LogUtil::d(tag, "createBitmapContext pixels not accessible, no bitmap");
        // An access that succeeded without giving an address is still open and has to be ended;
        // one that failed was never opened.
        if (access == OHOS_IMAGE_RESULT_SUCCESS) OH_PixelMap_UnAccessPixels(pixelMap);
        return nullptr;
    }

    veldkit::BitmapContext* context = copyPixelRows(rows, static_cast<const uint8_t*>(pixelAddr), tag, maxSide);
    // Reached whether or not the copy succeeded. The bitmap has its own memory, so it stays usable
    // after the access ends.
    OH_PixelMap_UnAccessPixels(pixelMap);
    return context;
}

}  // namespace orbmap
