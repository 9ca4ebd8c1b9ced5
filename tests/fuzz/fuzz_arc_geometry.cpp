// Arc ribbons and their highlight for any end points, angle, 3-D flag, colour table size and
// durations: every vertex is finite with a direction of non-zero length to the next point,
// every index names a vertex, and the highlight stays within its arc.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "arcline/ArcLineManager.h"

namespace {

// Finite world coordinates from four sources: anywhere from 0 to 268435456, half-unit steps within
// 25 units of the middle, one of five quarter marks, or far outside the world. The quarter marks
// make separate arcs and end points coincide or line up exactly on an axis.
double worldCoordinate(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return in.ConsumeProbability<double>() * 268435456.0;
        case 1:
            return 134217728.0 + in.ConsumeIntegralInRange<int>(-50, 50) * 0.5;
        case 2:
            return in.ConsumeIntegralInRange<int>(0, 4) * 67108864.0;
        default:
            return in.ConsumeFloatingPointInRange<double>(-1e9, 1e9);
    }
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    veldkit::ArcLineManager manager;
    manager.setDraw3D(in.ConsumeBool());
    manager.setAnimate(true);
    // Zero and negative durations are meant to get through; animationFrameCount must still give a
    // usable count for them.
    manager.setAnimateDuration(in.ConsumeIntegralInRange<int>(-1000, 20000));
    manager.setHighLightDuration(in.ConsumeIntegral<int>());
    if (in.ConsumeBool()) {
        veldkit::RGBColor colors[2] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
        float stops[2] = {0, 1};
        // colors and stops end with this block, before generateVertex runs, so the gradient must
        // not keep pointers to them.
        manager.setGradient(
            new veldkit::Gradient(colors, 2, stops, 2, in.ConsumeIntegralInRange<int>(-4, 300)));
    }
    std::vector<veldkit::SingleArcLineNode*> arcs;
    const int count = in.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < count; ++i) {
        veldkit::vec2 s{worldCoordinate(in), worldCoordinate(in)};
        veldkit::vec2 e = in.ConsumeBool() ? veldkit::vec2{worldCoordinate(in), worldCoordinate(in)} : s;
        // Half the time this replaces the end with one at most 4 units away on the same y, giving
        // very short, exactly horizontal arcs.
        if (in.ConsumeBool()) e = {s.x + in.ConsumeFloatingPointInRange<double>(-4, 4), s.y};
        double arc;
        // Angles beyond a full turn either way, exact multiples of 45 from -180 to 360 (so 0, 180
        // and 360 are hit exactly), or a double of any magnitude.
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
            case 0:
                arc = in.ConsumeFloatingPointInRange<double>(-360, 720);
                break;
            case 1:
                arc = in.ConsumeIntegralInRange<int>(-4, 8) * 45.0;
                break;
            default:
                arc = in.ConsumeFloatingPoint<double>();
                break;
        }
        arcs.push_back(new veldkit::SingleArcLineNode(s, e, arc));
    }
    const veldkit::ArcLineGeometry g = manager.generateVertex(arcs);
    const std::vector<uint32_t> base = manager.getBaseVertexIndex();
    // The last base entry is the vertex total and entries strictly rise, so {0, 10, 22} means arcs
    // of 10 and 12 vertices. With no arcs one entry, 0, must remain, and an arc without vertices
    // may not add an entry.
    if (base.empty() || base.back() != g.vertices.size()) std::abort();
    for (size_t i = 1; i < base.size(); ++i)
        if (base[i] <= base[i - 1]) std::abort();
    for (uint32_t index : g.indices)
        if (index >= g.vertices.size()) std::abort();
    for (const veldkit::vec11f& v : g.vertices) {
        for (float c : {v.x, v.y, v.z, v.nextX, v.nextY, v.nextZ, v.r, v.g, v.b, v.a})
            if (!finite(c)) std::abort();
    }
    // Directions in double, as the ribbon is built: the float copies may round a short step away.
    for (const veldkit::SingleArcLineNode* arc : arcs) {
        std::vector<veldkit::ArcPoint> points;
        if (!manager.buildArcPoints(*arc, points)) continue;
        for (const veldkit::ArcPoint& p : points) {
            const double dx = p.next.x - p.position.x, dy = p.next.y - p.position.y,
                         dz = p.next.z - p.position.z;
            // Written as a negated comparison so that a NaN sum aborts too, which a plain test for
            // zero would let through.
            if (!(dx * dx + dy * dy + dz * dz > 0)) {
                if (getenv("VZ_FUZZ_DEBUG"))
                    for (const auto& q : points)
                        fprintf(stderr, "DBG %.17g %.17g %.17g -> %.17g %.17g %.17g\n", q.position.x,
                                q.position.y, q.position.z, q.next.x, q.next.y, q.next.z);
                std::abort();
            }
        }
    }
    const veldkit::ArcRibbon ribbon = manager.generateRibbon(arcs);
    // Both builders must agree on vertex count and indices, since base comes from generateVertex
    // alone.
    if (ribbon.vertices.size() != g.vertices.size() || ribbon.indices != g.indices) std::abort();
    const std::vector<veldkit::vec3f> highlight = manager.generateHighlightAttributes(base);
    if (highlight.size() != g.vertices.size()) std::abort();
    const int frames = manager.animationFrameCount();
    // First, middle, last and one past the last frame. A count of 0 would also ask for frame -1.
    for (int f : {0, frames / 2, frames - 1, frames}) {
        for (const auto& segment : manager.generateAnimateVertex(f, g, base))
            if (segment.size() > g.vertices.size()) std::abort();
    }
    // The arcs stay owned here, so they are freed only after the last call that reads them.
    for (auto* a : arcs) delete a;
    return 0;
}
