/*
 * Plans how an image is cut into tiles, copies the pixels of each and places the tiles in the
 * world. layout() does the arithmetic without touching pixels, and newFromBitmapContext() turns
 * its plan into tiles that own their copies. Each tile remembers its pixel origin and size, so
 * updateFromBounds() can move it after its pixels are gone. Both routes compute edges through
 * tileBounds() and therefore agree.
 */
#include "groundoverlay/GroundBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/LogUtil.h"

namespace veldkit {

int32_t GroundBitmap::sMaxTextureSize = 0;

// The finite test refuses NaN and infinity; a span of exactly kMinSpan passes.
bool GroundBitmap::usableSpan(double span) { return std::isfinite(span) && span >= kMinSpan; }

namespace {

// Edges from pixel offsets, so that neighbouring tiles share bit-identical edges and the
// rasteriser leaves neither a gap nor a doubly blended line between them.
MapBounds tileBounds(const MapBounds& image, double unitX, double unitY, uint64_t x, uint64_t y, uint64_t w,
                     uint64_t h) {
    MapBounds b;
    // Each edge is measured from the image's minimum: the right edge of x = 0, w = 100 and the
    // left edge of x = 100 both evaluate minX + 100 * unitX. Adding a tile's width to its own minX
    // could round differently.
    b.minX = image.minX + double(x) * unitX;
    b.minY = image.minY + double(y) * unitY;
    b.maxX = image.minX + double(x + w) * unitX;
    b.maxY = image.minY + double(y + h) * unitY;
    return b;
}

}  // namespace

GroundBitmap::~GroundBitmap() { releaseBitmap(); }

void GroundBitmap::releaseBitmap() {
    delete bitmap;
    bitmap = nullptr;
}

void GroundBitmap::setBitmap(BitmapContext* context) {
    // Passing the held context again must not delete it. After releaseBitmap() the held pointer is
    // null, so passing null then changes nothing and the size stays.
    if (context == bitmap) return;
    width = context ? context->getWidth() : 0;
    height = context ? context->getHeight() : 0;
    delete bitmap;
    bitmap = context;
}

std::vector<GroundBitmap::Placement> GroundBitmap::layout(uint64_t w, uint64_t h, const MapBounds& bounds) {
    std::vector<Placement> out;
    const double spanX = std::fabs(bounds.maxX - bounds.minX);
    const double spanY = std::fabs(bounds.maxY - bounds.minY);
    // The size test is on each side: a 32-bit product of the two can wrap to 0.
    if (!usableSpan(spanX) || !usableSpan(spanY) || w == 0 || h == 0) return out;
    const int32_t M = sMaxTextureSize;
    if (M < 1) {
        orbmap::LogUtil::d("GroundBitmap", "layout maxTextureSize:%d, no tiles", int(M));
        return out;
    }
    const uint64_t m = uint64_t(M);
    // Rounds up: 5000 pixels with a tile side of 4094 give 9093 / 4094 = 2 columns, 4094 and 906
    // wide.
    const uint64_t columns = (w + m - 1) / m;
    const uint64_t rows = (h + m - 1) / m;
    // Keeps the casts to int32_t below in range. If the rounding sum wrapped, the quotient is 0
    // and is refused here as well.
    if (columns < 1 || rows < 1 || columns > uint64_t(INT32_MAX) || rows > uint64_t(INT32_MAX)) return out;
    const double unitX = spanX / double(w);
    const double unitY = spanY / double(h);
    out.reserve(size_t(columns * rows));
    for (uint64_t c = 0; c < columns; ++c) {
        for (uint64_t r = 0; r < rows; ++r) {
            Placement p;
            p.column = int32_t(c);
            p.row = int32_t(r);
            p.x = m * c;
            p.y = m * r;
            p.width = std::min(w - p.x, m);
            p.height = std::min(h - p.y, m);
            p.bounds = tileBounds(bounds, unitX, unitY, p.x, p.y, p.width, p.height);
            out.push_back(p);
        }
    }
    return out;
}

std::vector<GroundBitmap*> GroundBitmap::newFromBitmapContext(BitmapContext* image, const MapBounds& bounds) {
    std::vector<GroundBitmap*> tiles;
    if (!image) return tiles;
    const uint64_t w = image->getWidth();
    const std::vector<Placement> plan = layout(w, image->getHeight(), bounds);
    tiles.reserve(plan.size());
    const uint8_t* src = image->getData();
    for (const Placement& p : plan) {
        auto* context = new BitmapContext(p.width, p.height);
        if (src && context->dataValid()) {
            const size_t rowBytes = size_t(p.width) * 4;
            uint8_t* dst = context->getData();
            // Source rows are as long as the whole image, tile rows only as long as the tile,
            // hence one copy per row. For w = 5000 and a tile at x = 4094, y = 0, the rows start
            // at bytes 16376 and 36376.
            for (uint64_t y = 0; y < p.height; ++y)
                std::memcpy(dst + size_t(y) * rowBytes, src + (size_t(p.y + y) * size_t(w) + size_t(p.x)) * 4,
                            rowBytes);
        } else if (!src) {
            // Without source pixels the new zeroed buffer is dropped, so the tile reports no data
            // instead of a transparent image.
            context->resetData();
        }
        auto* tile = new GroundBitmap();
        // Hands the context to the tile and records its size, which outlasts the pixels.
        tile->setBitmap(context);
        tile->setIndex(p.column, p.row);
        tile->setOrigin(p.x, p.y);
        tile->setBounds(p.bounds);
        tiles.push_back(tile);
    }
    return tiles;
}

void GroundBitmap::updateFromBounds(BitmapContext* image, const MapBounds& bounds,
                                    std::vector<GroundBitmap*> tiles) {
    // The vector is a copy, but its pointers lead to the caller's tiles, which are changed in
    // place. Unusable bounds leave them where they were.
    if (!image || tiles.empty()) return;
    const uint64_t w = image->getWidth(), h = image->getHeight();
    const double spanX = std::fabs(bounds.maxX - bounds.minX);
    const double spanY = std::fabs(bounds.maxY - bounds.minY);
    if (!usableSpan(spanX) || !usableSpan(spanY) || w == 0 || h == 0) return;
    const double unitX = spanX / double(w);
    const double unitY = spanY / double(h);
    // Each tile keeps the pixel rectangle it was cut from, even if the tile size has been
    // changed since.
    for (GroundBitmap* tile : tiles) {
        if (!tile) continue;
        tile->setBounds(
            tileBounds(bounds, unitX, unitY, tile->originX, tile->originY, tile->width, tile->height));
    }
}

}  // namespace veldkit
