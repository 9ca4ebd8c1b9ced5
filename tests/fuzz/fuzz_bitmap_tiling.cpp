// Cutting an image into texture-sized tiles for any image size, bounds and texture limit:
// the tiles cover the image exactly once, none exceeds the limit, and their edges lie inside
// the bounds.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "groundoverlay/GroundBitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Pixel maps from script are at most a few tens of thousands of pixels a side; the limit
    // is what GL reports (at least 2048 on GL ES 3), or anything a test sets.
    const uint64_t w = in.ConsumeIntegralInRange<uint64_t>(0, 1 << 16);
    const uint64_t h = in.ConsumeIntegralInRange<uint64_t>(0, 1 << 16);
    veldkit::GroundBitmap::sMaxTextureSize = in.ConsumeIntegralInRange<int32_t>(-2, 1 << 15);
    veldkit::MapBounds b;
    // World edges, edges far outside the world, and values that are not edges at all; an edge
    // near the largest double is not (its products overflow by design of floating point).
    for (double* v : {&b.minX, &b.minY, &b.maxX, &b.maxY}) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                *v = in.ConsumeProbability<double>() * 268435456.0;
                break;
            case 1:
                *v = in.ConsumeFloatingPointInRange<double>(-1e12, 1e12);
                break;
            case 2:
                *v = in.PickValueInArray<double>({NAN, INFINITY, -INFINITY, 0.0, -0.0});
                break;
            default:
                *v = 134217728.0 + in.ConsumeIntegralInRange<int>(-3, 3) * 1e-5;
                break;
        }
    }
    // As the options parsing hands them over: west before east, north before south.
    if (b.minX > b.maxX) std::swap(b.minX, b.maxX);
    if (b.minY > b.maxY) std::swap(b.minY, b.maxY);
    const int32_t m = veldkit::GroundBitmap::sMaxTextureSize;
    // The tiling of a huge image at a tiny limit is millions of tiles by design; not the point here.
    if (m > 0 && double((w + m - 1) / m) * double((h + m - 1) / m) > 2e5) return 0;
    const auto tiles = veldkit::GroundBitmap::layout(w, h, b);
    if (tiles.empty()) return 0;
    uint64_t area = 0;
    const double lo = std::min(b.minX, b.maxX), hi = std::max(b.minX, b.maxX);
    const double top = std::min(b.minY, b.maxY), bottom = std::max(b.minY, b.maxY);
    const double slack =
        1e-6 * std::max({std::fabs(lo), std::fabs(hi), std::fabs(top), std::fabs(bottom), 1.0});
    for (const auto& t : tiles) {
        if (t.width == 0 || t.height == 0 || t.width > uint64_t(m) || t.height > uint64_t(m)) std::abort();
        if (t.x + t.width > w || t.y + t.height > h) std::abort();
        area += t.width * t.height;
        for (double x : {t.bounds.minX, t.bounds.maxX})
            if (!(x >= lo - slack && x <= hi + slack)) std::abort();
        for (double y : {t.bounds.minY, t.bounds.maxY})
            if (!(y >= top - slack && y <= bottom + slack)) std::abort();
    }
    if (area != w * h) std::abort();
    return 0;
}
