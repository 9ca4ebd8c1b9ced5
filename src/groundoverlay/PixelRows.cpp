#include "groundoverlay/PixelRows.h"

#include <cstring>

#include "engine/LogUtil.h"

namespace orbmap {

namespace {

// Bytes a pixel of the formats that can be read, 0 for any other.
uint64_t bytesPerPixel(int32_t format) {
    switch (format) {
        case kPixelRGBA8888:
        case kPixelBGRA8888:
            return 4;
        case kPixelRGB565:
            return 2;
        default:
            return 0;
    }
}

void convertRow(const uint8_t* src, uint8_t* dst, uint64_t width, int32_t format) {
    switch (format) {
        case kPixelRGBA8888:
            std::memcpy(dst, src, size_t(width) * 4);
            break;
        case kPixelBGRA8888:
            for (uint64_t x = 0; x < width; ++x, src += 4, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = src[3];
            }
            break;
        case kPixelRGB565:
            // 16-bit little-endian words, red in the top five bits; opaque.
            for (uint64_t x = 0; x < width; ++x, src += 2, dst += 4) {
                const unsigned v = unsigned(src[0]) | (unsigned(src[1]) << 8);
                const unsigned r = (v >> 11) & 31u, g = (v >> 5) & 63u, b = v & 31u;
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

}  // namespace

bool pixelRowsUsable(const PixelRowsInfo& info, const char* tag) {
    const uint64_t bpp = bytesPerPixel(info.format);
    if (bpp == 0) {
        LogUtil::d(tag, "createBitmapContext format:%d not supported, no bitmap", int(info.format));
        return false;
    }
    if (info.width == 0 || info.height == 0) {
        LogUtil::d(tag, "createBitmapContext empty image, no bitmap");
        return false;
    }
    if (info.rowSize < info.width * bpp) {
        LogUtil::d(tag, "createBitmapContext rowSize:%d shorter than %d pixels, no bitmap", int(info.rowSize),
                   int(info.width));
        return false;
    }
    return true;
}

veldkit::BitmapContext* copyPixelRows(const PixelRowsInfo& info, const uint8_t* pixels, const char* tag) {
    auto* context = new veldkit::BitmapContext(info.width, info.height);
    if (!context->dataValid()) {
        delete context;
        return nullptr;
    }
    if (info.format != kPixelRGBA8888)
        LogUtil::d(tag, "createBitmapContext format:%d converted to RGBA", int(info.format));
    // Row by row: the source rows may be padded, the context's rows are not.
    uint8_t* dst = context->getData();
    for (uint64_t y = 0; y < info.height; ++y)
        convertRow(pixels + size_t(y) * size_t(info.rowSize), dst + size_t(y) * size_t(info.width) * 4,
                   info.width, info.format);
    return context;
}

}  // namespace orbmap
