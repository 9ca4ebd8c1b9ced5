/*
 * Copies pixel rows of three formats into a tightly packed RGBA bitmap, at full size or averaged
 * down to a limit. pixelRowsUsable has to accept the shape first, because copyPixelRows does not
 * check the format or the row length again. Both ways of copying convert through convertRow; the
 * scaled one goes through a buffer of a single row.
 */
#include "groundoverlay/PixelRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/LogUtil.h"

namespace orbmap {

namespace {

// Bytes a pixel of the formats that can be read, 0 for any other.
uint64_t bytesPerPixel(int32_t format) {
    // The formats listed here must be the ones convertRow handles: a format accepted here without
    // a case there would leave its destination rows unwritten.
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

// The width is in pixels, and dst must have room for width * 4 bytes whatever the source format
// is.
void convertRow(const uint8_t* src, uint8_t* dst, uint64_t width, int32_t format) {
    switch (format) {
        case kPixelRGBA8888:
            std::memcpy(dst, src, size_t(width) * 4);
            break;
        case kPixelBGRA8888:
            for (uint64_t x = 0; x < width; ++x, src += 4, dst += 4) {
                // Red and blue change places: the bytes 10, 20, 30, 255 become 30, 20, 10, 255.
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = src[3];
            }
            break;
        case kPixelRGB565:
            // 16-bit little-endian words, red in the top five bits; opaque.
            for (uint64_t x = 0; x < width; ++x, src += 2, dst += 4) {
                // Put together byte by byte, so the result depends neither on the processor's byte
                // order nor on the alignment of the row.
                const unsigned v = unsigned(src[0]) | (unsigned(src[1]) << 8);
                const unsigned r = (v >> 11) & 31u, g = (v >> 5) & 63u, b = v & 31u;
                // The top bits are repeated in the empty low bits so that the full range is
                // reached: red 31 gives 248 | 7 = 255 and green 63 gives 252 | 3 = 255. A shift
                // alone would stop at 248 and 252, and white would come out grey.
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
void scaleDown(const PixelRowsInfo& info, const uint8_t* src, veldkit::BitmapContext& out) {
    // The output must be no larger than the source on either side, as copyPixelRows ensures.
    // Otherwise some output pixel would cover no source pixel and the mean would divide by zero.
    const uint64_t width = info.width, height = info.height, w = out.getWidth(), h = out.getHeight();
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    std::vector<uint64_t> sum(static_cast<size_t>(w) * 4);
    std::vector<uint64_t> columns(static_cast<size_t>(w));
    // How many source columns each output column covers. For 10 columns onto 4 the borders fall at
    // 0, 2, 5, 7 and 10, giving 2, 3, 2 and 3; the counts add up to the source width, so sx below
    // walks each row exactly once.
    for (uint64_t x = 0; x < w; ++x) columns[size_t(x)] = (x + 1) * width / w - x * width / w;
    uint8_t* dst = out.getData();
    for (uint64_t y = 0; y < h; ++y) {
        // Rows are split the same way, each block starting where the one before it ended, so no
        // source row is skipped or counted twice.
        const uint64_t y0 = y * height / h, y1 = (y + 1) * height / h;
        std::fill(sum.begin(), sum.end(), 0);
        for (uint64_t sy = y0; sy < y1; ++sy) {
            convertRow(src + size_t(sy) * size_t(info.rowSize), row.data(), width, info.format);
            uint64_t sx = 0;
            for (uint64_t x = 0; x < w; ++x)
                for (uint64_t n = columns[size_t(x)]; n > 0; --n, ++sx)
                    for (int c = 0; c < 4; ++c) sum[size_t(x) * 4 + c] += row[size_t(sx) * 4 + c];
        }
        for (uint64_t x = 0; x < w; ++x) {
            // Adding n / 2 rounds to the nearest value instead of down: a sum of 7 over 2 pixels
            // gives 4. The result cannot exceed 255, since n pixels add up to at most 255 * n.
            const uint64_t n = columns[size_t(x)] * (y1 - y0);
            for (int c = 0; c < 4; ++c)
                dst[size_t(y * w + x) * 4 + c] = uint8_t((sum[size_t(x) * 4 + c] + n / 2) / n);
        }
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
    // Longer rows are fine and count as padding: 100 RGB_565 pixels need 200 bytes, so a rowSize
    // of 256 passes and one of 198 does not.
    if (info.rowSize < info.width * bpp) {
        LogUtil::d(tag, "createBitmapContext rowSize:%d shorter than %d pixels, no bitmap", int(info.rowSize),
                   int(info.width));
        return false;
    }
    return true;
}

veldkit::BitmapContext* copyPixelRows(const PixelRowsInfo& info, const uint8_t* pixels, const char* tag,
                                      uint64_t maxSide) {
    // Kept to maxSide on the longer side; the shorter keeps the aspect, at least a pixel.
    uint64_t keptWidth = info.width, keptHeight = info.height;
    // A maxSide of 0 means no limit. With 1024, an image of 4000 x 1000 becomes 1024 x 256, while
    // 5000 x 1 would round to a height of 0 and is held at 1.
    if (maxSide > 0 && (info.width > maxSide || info.height > maxSide)) {
        const bool wide = info.width >= info.height;
        const double shorter = double(wide ? info.height : info.width) * double(maxSide) /
                               double(wide ? info.width : info.height);
        const uint64_t kept = std::max<uint64_t>(1, uint64_t(shorter + 0.5));
        keptWidth = wide ? maxSide : kept;
        keptHeight = wide ? kept : maxSide;
        LogUtil::d(tag, "createBitmapContext %d x %d scaled down to %d x %d",
                   int(std::min<uint64_t>(info.width, INT32_MAX)), int(std::min<uint64_t>(info.height, INT32_MAX)),
                   int(keptWidth), int(keptHeight));
    }
    auto* context = new veldkit::BitmapContext(keptWidth, keptHeight);
    // The context object exists even when its pixel memory could not be had, so it has to be
    // deleted before null is returned.
    if (!context->dataValid()) {
        delete context;
        return nullptr;
    }
    if (info.format != kPixelRGBA8888)
        LogUtil::d(tag, "createBitmapContext format:%d converted to RGBA", int(info.format));
    if (keptWidth != info.width || keptHeight != info.height) {
        scaleDown(info, pixels, *context);
        return context;
    }
    // Row by row: the source rows may be padded, the context's rows are not.
    uint8_t* dst = context->getData();
    for (uint64_t y = 0; y < info.height; ++y)
        convertRow(pixels + size_t(y) * size_t(info.rowSize), dst + size_t(y) * size_t(info.width) * 4,
                   info.width, info.format);
    return context;
}

}  // namespace orbmap
