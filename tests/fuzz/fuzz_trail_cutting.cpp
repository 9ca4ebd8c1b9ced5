// Trail stretches for any tracks (unsorted, repeated times and points, extreme times), any
// window, pulse interval, ratio and clock: all tracks at once cut as each track alone, every
// stretch point lies within its track's extent, pulse clocks stay in the period, and every
// ribbon vertex is finite, directed and indexed within the buffer.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "trail/TrailManager.h"

namespace {

// Times from a small positive range, from multiples of 100 between -500 and 500, or from the whole
// int32 range. The coarse steps make window edges and track times often exactly equal; the full
// range tests differences that do not fit in 32 bits.
int32_t sampleTime(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return in.ConsumeIntegralInRange<int32_t>(0, 2000);
        case 1:
            return in.ConsumeIntegralInRange<int32_t>(-5, 5) * 100;
        default:
            return in.ConsumeIntegral<int32_t>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    veldkit::TrailManager manager;
    manager.setType(in.ConsumeBool() ? veldkit::TRAIL_PULSE : veldkit::TRAIL_SINGLE);
    manager.setAnimateStartTime(sampleTime(in));
    manager.setAnimateEndTime(sampleTime(in));
    manager.setHighLightDuration(sampleTime(in));
    // Zero and negative intervals are included, and an interval of a few units against a long
    // period presses on the kMaxPulses limit checked below.
    manager.setPulseInterval(in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, 500)
                                              : in.ConsumeIntegral<int32_t>());
    manager.setAnimateRatio(in.ConsumeFloatingPoint<float>());

    std::vector<veldkit::SingleTrailNode*> tracks;
    // extents[k] is the bounding box of tracks[k]; both lists grow once per pass and must stay in
    // step.
    std::vector<std::pair<veldkit::vec2, veldkit::vec2>> extents;
    const int trackCount = in.ConsumeIntegralInRange<int>(0, 5);
    for (int k = 0; k < trackCount; ++k) {
        std::vector<veldkit::TimeMapCoordinate> points;
        const int n = in.ConsumeIntegralInRange<int>(0, 12);
        const double x0 = in.ConsumeProbability<double>() * 268435456.0,
                     y0 = in.ConsumeProbability<double>() * 268435456.0;
        for (int i = 0; i < n; ++i) {
            veldkit::TimeMapCoordinate p;
            // Repeats of the previous point as often as moves, and moves from one unit to a continent.
            const bool repeat = i > 0 && in.ConsumeBool();
            // One repeat flag serves x and y, so a repeat copies the whole point. A move is
            // measured from x0, y0, not from the previous point, and each axis draws its own
            // scale: 1e-6 shrinks the range of 1e6 to a single unit.
            p.x = repeat ? points.back().x
                         : x0 + in.ConsumeFloatingPointInRange<double>(-1e6, 1e6) *
                                    (in.ConsumeBool() ? 1e-6 : 1);
            p.y = repeat ? points.back().y
                         : y0 + in.ConsumeFloatingPointInRange<double>(-1e6, 1e6) *
                                    (in.ConsumeBool() ? 1e-6 : 1);
            p.time = in.ConsumeBool() && i > 0 ? points.back().time : sampleTime(in);
            points.push_back(p);
        }
        // A track without points keeps this inverted box, which no point can pass, so any stretch
        // point cut from it aborts.
        veldkit::vec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
        for (const auto& p : points) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        extents.push_back({lo, hi});
        tracks.push_back(new veldkit::SingleTrailNode(points));
    }
    std::vector<veldkit::SingleTrailNode*> owned = tracks;
    // The same node pointers in the same order as extents, kept apart from the list handed to
    // setData.
    const std::vector<veldkit::SingleTrailNode*> view = tracks;
    manager.setData(owned);

    const int64_t period = manager.getPeriod();
    const std::vector<int64_t> clocks = manager.pulseClocks(in.ConsumeIntegral<int64_t>());
    if (int64_t(clocks.size()) > veldkit::TrailManager::kMaxPulses) std::abort();
    // Clocks are checked only for a positive period: with 1000, 0 to 999 pass and 1000 aborts.
    for (int64_t c : clocks)
        if (period > 0 && (c < 0 || c >= period)) std::abort();

    for (int64_t clock : clocks) {
        veldkit::TrailStretches flat;
        // Stretches lie end to end in points, with starts marking the bounds: {0, 3, 7} is two
        // stretches, of 3 and 4 points.
        manager.cutStretches(view, clock, flat);
        // Track by track, the same stretches in the same order, each within its own track.
        size_t at = 0;
        // at moves on only when a track yields a stretch. If tracks 0 and 2 do and track 1 does
        // not, they are matched with flat stretches 0 and 1.
        for (size_t k = 0; k < view.size(); ++k) {
            const std::vector<veldkit::TrailStretch> own =
                manager.generateCalculatedTrailNodes({view[k]}, clock);
            if (own.size() > 1) std::abort();
            for (const veldkit::TrailStretch& stretch : own) {
                // The bound on at is tested first, as starts[at + 1] may be read only for a
                // stretch that exists.
                if (at >= flat.count() || stretch.size() != flat.starts[at + 1] - flat.starts[at])
                    std::abort();
                const auto& e = extents[k];
                // The tolerance grows with the coordinates: 1e-6 at least, and about 400 units
                // when both are near 2e8.
                const double slack = 1e-6 * std::max(1.0, std::fabs(e.second.x) + std::fabs(e.second.y));
                for (size_t i = 0; i < stretch.size(); ++i) {
                    const veldkit::vec2 p = stretch[i], q = flat.points[flat.starts[at] + i];
                    // Compared without tolerance, so both ways of cutting must do the same
                    // arithmetic in the same order.
                    if (p.x != q.x || p.y != q.y) std::abort();
                    if (!(p.x >= e.first.x - slack && p.x <= e.second.x + slack && p.y >= e.first.y - slack &&
                          p.y <= e.second.y + slack))
                        std::abort();
                }
                ++at;
            }
        }
        // Catches stretches in the joint cut that no single track accounts for.
        if (at != flat.count()) std::abort();
        veldkit::TrailGeometry g;
        const veldkit::vec2 origin{in.ConsumeProbability<double>() * 268435456.0, 134217728.0};
        manager.appendFrame(clock, origin, g);
        const auto lists = g.expand();
        for (uint32_t index : lists.second)
            if (index >= lists.first.size()) std::abort();
        for (const veldkit::vec6f& v : lists.first) {
            for (float c : {v.x, v.y, v.nextX, v.nextY, v.colorRatio, v.isUp})
                if (!std::isfinite(c)) std::abort();
            // An exact comparison of the stored floats: unlike the arc check, which works in
            // double, a step lost to float rounding aborts here.
            if (v.nextX == v.x && v.nextY == v.y) std::abort();
            if (!(v.colorRatio >= 0 && v.colorRatio <= 1)) std::abort();
        }
    }
    return 0;
}
