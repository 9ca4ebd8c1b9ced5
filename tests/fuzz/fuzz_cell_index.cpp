// Hexagon and square binning for any cell size, gap and point (negative, tiny, huge, NaN,
// outside the world): no overflow or undefined conversion, and on a usable grid every point
// of the world lands in the hexagon whose centre is nearest to it, or in the square that
// contains it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "aggregation/AggregationBin.h"

namespace {

double length(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return in.ConsumeFloatingPointInRange<double>(0.1, 1e6);
        case 1:
            return in.ConsumeFloatingPointInRange<double>(-10, 10);
        case 2:
            return in.ConsumeFloatingPointInRange<double>(1e6, 2e9);
        default:
            return in.ConsumeFloatingPoint<double>();
    }
}

double coordinate(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return in.ConsumeProbability<double>() * 268435456.0;
        case 1:
            return in.ConsumeFloatingPointInRange<double>(-1e10, 1e10);
        default:
            return in.ConsumeFloatingPoint<double>();
    }
}

double distance2(veldkit::vec2 a, veldkit::vec2 b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool hexagons = in.ConsumeBool();
    std::unique_ptr<veldkit::AggregationBin> bin(veldkit::AggregationBin::createBin(
        hexagons ? veldkit::AGGREGATION_HEXAGON : veldkit::AGGREGATION_SQUARE));
    const double radius = length(in), gap = in.ConsumeBool() ? length(in) : 0.0;
    bin->setRadius(radius, gap);
    const double dx = bin->getCellSpacingX(), dy = bin->getCellSpacingY();
    while (in.remaining_bytes() > 0) {
        const veldkit::vec2 p{coordinate(in), coordinate(in)};
        const veldkit::UnitID id = bin->index(p);
        const bool inWorld = p.x >= 0 && p.x <= 268435456.0 && p.y >= 0 && p.y <= 268435456.0;
        if (!bin->isGridUsable() || !inWorld) continue;
        std::unique_ptr<veldkit::AggregationUnit> cell(bin->createUnit(id));
        const veldkit::vec2 c = cell->getCenter();
        // Rounding of a world coordinate divided by the spacing and multiplied back.
        const double slack = 1e-9 * 268435456.0 + 1e-9 * (dx + dy);
        if (hexagons) {
            const double own = distance2(p, c);
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    if (!dr && !dc) continue;
                    const int64_t col = int64_t(id.column) + dc, row = int64_t(id.row) + dr;
                    if (col < INT32_MIN || col > INT32_MAX || row < INT32_MIN || row > INT32_MAX) continue;
                    std::unique_ptr<veldkit::AggregationUnit> other(
                        bin->createUnit({int32_t(col), int32_t(row)}));
                    const double d = std::sqrt(distance2(p, other->getCenter()));
                    if (std::sqrt(own) > d + slack) std::abort();
                }
            }
        } else {
            if (std::fabs(p.x - c.x) > dx / 2 + slack || std::fabs(p.y - c.y) > dy / 2 + slack) std::abort();
        }
    }
    return 0;
}
