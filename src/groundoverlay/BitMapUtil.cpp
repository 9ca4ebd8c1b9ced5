/*
 * Copies the pixels of a native pixel map into a new RGBA bitmap without row padding, shrinking it
 * when a side is longer than the caller allows. Format, size and row length are checked before the
 * pixels are accessed, and after a successful access each way out gives them back. Rows are
 * converted one at a time, either straight into the bitmap or into a buffer that the box filter
 * sums up. The result is null on failure, otherwise a heap object that the caller owns.
 */
#include "groundoverlay/BitMapUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/LogUtil.h"

namespace orbmap {

namespace {

// Bytes a pixel of the formats that can be read, 0 for any other.
uint64_t bytesPerPixel(int32_t format) {
    switch (format) {
        case OHOS_PIXEL_MAP_FORMAT_RGBA_8888:
        case OHOS_PIXEL_MAP_FORMAT_BGRA_8888:
            return 4;
        case OHOS_PIXEL_MAP_FORMAT_RGB_565:
            return 2;
        // The 0 makes importPixelMap refuse the image, so convertRow is not reached with a format
        // it would leave unwritten.
        default:
            return 0;
    }
}

// Reads one row of width pixels and writes width * 4 bytes to dst. The two must not overlap, as
// the RGBA case uses memcpy.
void convertRow(const uint8_t* src, uint8_t* dst, uint64_t width, int32_t format) {
    switch (format) {
        case OHOS_PIXEL_MAP_FORMAT_RGBA_8888:
            std::memcpy(dst, src, size_t(width) * 4);
            break;
        case OHOS_PIXEL_MAP_FORMAT_BGRA_8888:
            for (uint64_t x = 0; x < width; ++x, src += 4, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = src[3];
            }
            break;
        case OHOS_PIXEL_MAP_FORMAT_RGB_565:
            // 16-bit little-endian words, red in the top five bits; opaque.
            for (uint64_t x = 0; x < width; ++x, src += 2, dst += 4) {
                const unsigned v = unsigned(src[0]) | (unsigned(src[1]) << 8);
                const unsigned r = (v >> 11) & 31u, g = (v >> 5) & 63u, b = v & 31u;
                // The top bits are repeated in the low ones so that the full range is reached: 31
                // becomes 248 | 7 = 255, where a plain shift would stop at 248; 16 becomes 128 | 4
                // = 132.
                dst[0] = uint8_t((r << 3) | (r >> 2));
                dst[1] = uint8_t((g << 2) | (g >> 4));
                dst[2] = uint8_t((b << 3) | (b >> 2));
                dst[3] = 255;
            }
            break;
        default:
            break;
    }
}

// Box filter: destination row y is the mean of the source rows it covers, each converted to
// RGBA first, so one source row is held at a time.
void scaleDown(const uint8_t* src, uint64_t rowSize, int32_t format, uint64_t width, uint64_t height,
               veldkit::BitmapContext& out) {
    // The kept size must be at least 1 and no larger than the source on both sides. Otherwise a
    // column or row could cover no source pixel and the mean below would divide by zero.
    const uint64_t w = out.getWidth(), h = out.getHeight();
    std::vector<uint8_t> row(size_t(width) * 4);
    std::vector<uint64_t> sum(size_t(w) * 4);
    std::vector<uint64_t> columns(static_cast<size_t>(w));
    // Counts the source columns each destination column covers. From 10 to 4 the edges are 0, 2,
    // 5, 7, 10 and the counts 2, 3, 2, 3, which add up to the full width.
    for (uint64_t x = 0; x < w; ++x) columns[size_t(x)] = (x + 1) * width / w - x * width / w;
    uint8_t* dst = out.getData();
    for (uint64_t y = 0; y < h; ++y) {
        // Each range ends where the next begins, so no source row is skipped or counted twice.
        const uint64_t y0 = y * height / h, y1 = (y + 1) * height / h;
        std::fill(sum.begin(), sum.end(), 0);
        for (uint64_t sy = y0; sy < y1; ++sy) {
            convertRow(src + size_t(sy) * size_t(rowSize), row.data(), width, format);
            uint64_t sx = 0;
            for (uint64_t x = 0; x < w; ++x)
                for (uint64_t n = columns[size_t(x)]; n > 0; --n, ++sx)
                    for (int c = 0; c < 4; ++c) sum[size_t(x) * 4 + c] += row[size_t(sx) * 4 + c];
        }
        for (uint64_t x = 0; x < w; ++x) {
            // n is the number of source pixels in the box; adding n / 2 rounds to nearest, so a
            // sum of 7 over 2 pixels gives 4 instead of 3.
            const uint64_t n = columns[size_t(x)] * (y1 - y0);
            for (int c = 0; c < 4; ++c)
                dst[size_t(y * w + x) * 4 + c] = uint8_t((sum[size_t(x) * 4 + c] + n / 2) / n);
        }
    }
}

}  // namespace

veldkit::BitmapContext* BitMapUtil::createBitmapContext(NativePixelMap* pixelMap, uint64_t maxSide) {
    return importPixelMap(pixelMap, Caller::BitMapUtil, maxSide);
}

// The caller value changes only the log tag, level and wording, not the pixels. A maxSide of 0
// means no limit.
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

    const uint64_t width = info.width, height = info.height, rowSize = info.rowSize;
    const uint64_t bpp = bytesPerPixel(info.pixelFormat);
    if (bpp == 0) {
        LogUtil::d(tag, "createBitmapContext format:%d not supported, no bitmap", int(info.pixelFormat));
        return nullptr;
    }
    if (width == 0 || height == 0) {
        LogUtil::d(tag, "createBitmapContext empty image, no bitmap");
        return nullptr;
    }
    // A row of 100 RGBA pixels needs 400 bytes: with a rowSize of 384 the last pixels would be
    // read from beyond the row, while 416 is accepted and its 16 padding bytes are skipped.
    if (rowSize < width * bpp) {
        LogUtil::d(tag, "createBitmapContext rowSize:%d shorter than %d pixels, no bitmap", int(rowSize),
                   int(width));
        return nullptr;
    }

    void* pixelAddr = nullptr;
    const int32_t access = OH_PixelMap_AccessPixels(pixelMap, &pixelAddr);
    if (param)
        LogUtil::d(tag, "nativePixelMap:%p, pixelAddr:%p", static_cast<void*>(pixelMap), pixelAddr);
    else
        LogUtil::d(tag, "createBitmapContext nativePixelMap:%p, pixelAddr:%p", static_cast<void*>(pixelMap),
                   pixelAddr);
    if (access != OHOS_IMAGE_RESULT_SUCCESS || !pixelAddr) {
        LogUtil::d(tag, "createBitmapContext pixels not accessible, no bitmap");
        // Access that succeeded without giving an address must still be ended; access that failed
        // has nothing to end.
        if (access == OHOS_IMAGE_RESULT_SUCCESS) OH_PixelMap_UnAccessPixels(pixelMap);
        return nullptr;
    }

    // Kept to maxSide on its longer side; the shorter side keeps the aspect, at least a pixel.
    uint64_t keptWidth = width, keptHeight = height;
    if (maxSide > 0 && (width > maxSide || height > maxSide)) {
        if (width >= height) {
            // With maxSide 1024, 4000 x 3000 becomes 1024 x 768. For 4000 x 1 the height rounds to
            // 0 and is raised to 1.
            keptWidth = maxSide;
            keptHeight = std::max<uint64_t>(1, uint64_t(double(height) * double(maxSide) / double(width) + 0.5));
        } else {
            keptHeight = maxSide;
            keptWidth = std::max<uint64_t>(1, uint64_t(double(width) * double(maxSide) / double(height) + 0.5));
        }
        LogUtil::d(tag, "createBitmapContext %d x %d scaled down to %d x %d", int(std::min<uint64_t>(width, INT32_MAX)),
                   int(std::min<uint64_t>(height, INT32_MAX)), int(keptWidth), int(keptHeight));
    }
    auto* context = new veldkit::BitmapContext(keptWidth, keptHeight);
    if (!context->dataValid()) {
        OH_PixelMap_UnAccessPixels(pixelMap);
        delete context;
        return nullptr;
    }
    if (info.pixelFormat != OHOS_PIXEL_MAP_FORMAT_RGBA_8888)
        LogUtil::d(tag, "createBitmapContext format:%d converted to RGBA", int(info.pixelFormat));
    // Row by row: the source rows may be padded, the context's rows are not.
    const uint8_t* src = static_cast<const uint8_t*>(pixelAddr);
    uint8_t* dst = context->getData();
    // The direct copy steps dst by the source width, which is right only because both sizes are
    // equal in that branch.
    if (keptWidth != width || keptHeight != height)
        scaleDown(src, rowSize, info.pixelFormat, width, height, *context);
    else
        for (uint64_t y = 0; y < height; ++y)
            convertRow(src + size_t(y) * size_t(rowSize), dst + size_t(y) * size_t(width) * 4, width,
                       info.pixelFormat);
    // src points into the pixel map's own memory, so nothing may read it after this call.
    OH_PixelMap_UnAccessPixels(pixelMap);
    return context;
}

}  // namespace orbmap
