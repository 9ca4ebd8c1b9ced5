// The arc-line manager without GL: ribbons per arc, skipped arcs, colours along an arc, the
// highlight of each animation frame and its GPU description.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "arcline/ArcLineManager.h"
#include "kit/MathUtil.h"
#include "kit/Projection.h"

using veldkit::ArcLineGeometry;
using veldkit::ArcLineManager;
using veldkit::ArcPoint;
using veldkit::ArcRibbon;
using veldkit::SingleArcLineNode;
using veldkit::vec11f;
using veldkit::vec2;

namespace {

// A gradient whose entry k has red k / 255, so a colour tells which entry it came from.
veldkit::Gradient* indexGradient(int size) {
    // The two stops only serve to construct a table of `size` entries. The loop further down
    // overwrites that table, so entry k holds exactly k / 255 and nothing interpolated.
    std::vector<veldkit::RGBColor> colors;
    std::vector<float> stops;
    for (int k = 0; k < 2; ++k) {
        colors.push_back(veldkit::RGBColor(k, 0, 0, 1));
        stops.push_back(float(k));
    }
    auto* g = new veldkit::Gradient(colors.data(), stops.data(), 2, size);
    for (int k = 0; k < size; ++k) g->colors[k] = veldkit::RGBColor(k / 255.0f, 0.5f, 0.25f, 1.0f);
    return g;
}

// Rounds instead of truncating: k / 255 in single precision, multiplied back by 255, may land just
// below k, and a plain cast would then name the entry before it.
int entryOf(const vec11f& v) { return int(std::lround(v.r * 255.0f)); }

// An arc between two world points a little apart, near the middle of the world.
SingleArcLineNode* arcNode(double theta, double dx = 40000, double dy = 0) {
    // Both coordinates are 2^27, where neighbouring floats are 16 units apart and neighbouring
    // doubles about 3e-8. The default chord of 40000 therefore survives narrowing to float, while
    // much smaller chords can only be judged on the double positions of ArcPoint.
    const vec2 s{134217728.0, 134217728.0};
    // The caller owns the node: tests either hold it in a unique_ptr or hand it over through
    // setData.
    return new SingleArcLineNode(s, vec2{s.x + dx, s.y + dy}, theta);
}

// Counts with a manager of its own that has default settings, so expected base entries do not come
// from the manager under test. An arc that buildArcPoints refuses counts as 0 points.
size_t arcPointCount(double theta, double dx = 40000, double dy = 0) {
    std::unique_ptr<SingleArcLineNode> n(arcNode(theta, dx, dy));
    ArcLineManager m;
    std::vector<ArcPoint> points;
    return m.buildArcPoints(*n, points) ? points.size() : 0;
}

// The theta in [from, to) whose sequence has `points` points (S and E included).
double thetaForPoints(size_t points, double from, double to) {
    // A quarter degree is exact in binary, so the steps add up without drift. The first match
    // wins. If there is none, the failure is recorded without stopping the test, and the caller
    // goes on with `from`.
    for (double t = from; t < to; t += 0.25)
        if (arcPointCount(t) == points) return t;
    ADD_FAILURE() << "no angle gives " << points << " points";
    return from;
}

// Holds a manager filled with arcs and an index gradient. The list is taken by value because
// setData empties the vector it is given.
struct ManagerWith {
    explicit ManagerWith(std::vector<SingleArcLineNode*> arcs, int size = 200) {
        m.setGradient(indexGradient(size));
        m.setData(arcs);
    }
    // Tests read getBaseVertexIndex() after generating geometry, since the base entries describe
    // the arcs that were actually laid out.
    ArcLineGeometry geometry() { return m.generateVertex(m.getData()); }
    ArcLineManager m;
};

}  // namespace

TEST(ArcLineManager, EmptyListGivesNoGeometryAndOneBaseEntry) {
    ManagerWith w({});
    const ArcLineGeometry g = w.geometry();
    EXPECT_TRUE(g.vertices.empty());
    EXPECT_TRUE(g.indices.empty());
    // The base list has one entry more than there are arcs: arc a owns vertices base[a] up to
    // base[a + 1]. With no arcs only the leading 0 remains.
    EXPECT_EQ(w.m.getBaseVertexIndex(), std::vector<uint32_t>({0}));
}

TEST(ArcLineManager, ArcsWithoutPointsAreSkippedAndTheRestStayConsecutive) {
    const double nan = std::nan("");
    ManagerWith w({arcNode(30), arcNode(0), arcNode(45, 0, 0) /* start on end */, arcNode(nan), arcNode(0.5),
                   arcNode(60), arcNode(std::numeric_limits<double>::infinity()), arcNode(20)});
    const ArcLineGeometry g = w.geometry();
    const std::vector<uint32_t> base = w.m.getBaseVertexIndex();
    const size_t p30 = arcPointCount(30), p60 = arcPointCount(60), p20 = arcPointCount(20);
    // Of eight arcs only those of 30, 60 and 20 degrees remain, which makes three arcs and a
    // closing entry. The zero angle, the zero chord, the NaN, the half degree and the infinity
    // take no entry at all, not even an empty range.
    ASSERT_EQ(base.size(), 4u);
    EXPECT_EQ(base[0], 0u);
    EXPECT_EQ(base[1], 2 * p30);
    EXPECT_EQ(base[2], 2 * (p30 + p60));
    EXPECT_EQ(base[3], 2 * (p30 + p60 + p20));
    EXPECT_EQ(g.vertices.size(), base[3]);
    // One NaN or infinite angle must not leak into the shared vertex list, where it would sit
    // among the vertices of good arcs.
    for (const vec11f& v : g.vertices) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.nextX) &&
                    std::isfinite(v.nextY));
    }
}

TEST(ArcLineManager, EveryArcHasTwoVerticesPerPointAndTwoTrianglesPerSegment) {
    ManagerWith w({arcNode(30), arcNode(89.5), arcNode(150)});
    const ArcLineGeometry g = w.geometry();
    const std::vector<uint32_t> base = w.m.getBaseVertexIndex();
    ASSERT_EQ(base.size(), 4u);
    size_t indexAt = 0;
    for (size_t a = 0; a < 3; ++a) {
        SCOPED_TRACE(a);
        const uint32_t V = base[a + 1] - base[a];
        const uint32_t P = V / 2;
        EXPECT_EQ(V % 2, 0u);
        EXPECT_GE(P, 2u);
        // The arc's quads, in its own numbering plus its base.
        for (uint32_t k = 0; k + 4 <= V; k += 2) {
            // Even vertices lie on one side of the ribbon and odd ones on the other, and the two
            // triangles share the edge k + 1, k + 2. With 4 points, V is 8, k takes 0, 2 and 4,
            // and 18 indices result.
            const uint32_t q[6] = {k, k + 1, k + 2, k + 1, k + 2, k + 3};
            for (uint32_t i : q) ASSERT_EQ(g.indices[indexAt++], base[a] + i);
        }
        // isUp tells the sides of the ribbon apart, 0 for the even vertex of a pair and 2 for the
        // odd one.
        for (uint32_t v = 0; v < V; ++v) EXPECT_EQ(g.vertices[base[a] + v].isUp, v % 2 ? 2.0f : 0.0f);
    }
    EXPECT_EQ(indexAt, g.indices.size());
    size_t expectedIndices = 0;
    // A ribbon of P points has P - 1 segments of 6 indices, and nothing joins the end of one arc
    // to the start of the next.
    for (size_t a = 0; a < 3; ++a) expectedIndices += 6 * ((base[a + 1] - base[a]) / 2 - 1);
    EXPECT_EQ(g.indices.size(), expectedIndices);
}

TEST(ArcLineManager, SequenceRunsFromStartToEndWithEachPointPointingAtTheNext) {
    // Integer angles put a sample on E itself; a tiny chord puts samples within 1e-6 of the ends.
    for (double theta : {30.0, 45.0, 90.0, 120.0, 1.5}) {
        // The small chord is only about a hundred double steps long at these coordinates, so it
        // tests the handling of samples that nearly coincide with S or E.
        for (double dx : {40000.0, 3e-6}) {
            SCOPED_TRACE(testing::Message() << "theta " << theta << " chord " << dx);
            std::unique_ptr<SingleArcLineNode> n(arcNode(theta, dx, 0));
            ArcLineManager m;
            std::vector<ArcPoint> pts;
            // An arc may also be refused as a whole. The rules below hold only for sequences that
            // are actually produced.
            if (!m.buildArcPoints(*n, pts)) continue;
            ASSERT_GE(pts.size(), 2u);
            EXPECT_EQ(pts.front().position.x, n->getStartCoordinate().x);
            EXPECT_EQ(pts.back().position.x, n->getEndCoordinate().x);
            for (size_t k = 0; k < pts.size(); ++k) {
                const double dxn = pts[k].next.x - pts[k].position.x, dyn = pts[k].next.y - pts[k].position.y;
                // The step to `next` gives a point its direction, and two coinciding points would
                // give none.
                EXPECT_GT(std::hypot(dxn, dyn), 0.0) << "point " << k << " of " << pts.size();
                if (k + 1 < pts.size()) {
                    EXPECT_EQ(pts[k].next.x, pts[k + 1].position.x);
                }
            }
            // E continues the last segment.
            const ArcPoint& e = pts.back();
            const ArcPoint& before = pts[pts.size() - 2];
            // E has no successor, so its `next` is the point before it mirrored through E: 2 * E -
            // before. The tolerance absorbs rounding at world-sized coordinates.
            EXPECT_NEAR(e.next.x - e.position.x, e.position.x - before.position.x, 1e-6);
            EXPECT_NEAR(e.next.y - e.position.y, e.position.y - before.position.y, 1e-6);
        }
    }
}

TEST(ArcLineManager, WestToEastArcBulgesNorthAndRisesIn3D) {
    std::unique_ptr<SingleArcLineNode> n(arcNode(45));
    ArcLineManager flat;
    std::vector<ArcPoint> pts;
    ASSERT_TRUE(flat.buildArcPoints(*n, pts));
    const double y = n->getStartCoordinate().y;
    for (size_t k = 1; k + 1 < pts.size(); ++k) {
        EXPECT_LT(pts[k].position.y, y);  // y grows southward
        EXPECT_EQ(pts[k].position.z, 0.0);
    }
    ArcLineManager lifted;
    lifted.setDraw3D(true);
    std::vector<ArcPoint> up;
    ASSERT_TRUE(lifted.buildArcPoints(*n, up));
    ASSERT_EQ(up.size(), pts.size());
    for (size_t k = 1; k + 1 < up.size(); ++k) {
        // Products of world-sized coordinates: a thousandth of a unit is what double keeps.
        EXPECT_NEAR(up[k].position.y, y, 1e-3);  // stands in the vertical plane through the chord
        // Standing an arc up turns its sideways bulge into height: a point that lay 500 units
        // north of the chord now stands 500 units above it, at the same x.
        EXPECT_NEAR(up[k].position.z, y - pts[k].position.y, 1e-3);
        EXPECT_NEAR(up[k].position.x, pts[k].position.x, 1e-3);
    }
    EXPECT_EQ(up.front().position.z, 0.0);
    EXPECT_EQ(up.back().position.z, 0.0);
    EXPECT_LT(up.back().next.z, 0.0);  // mirrored below the plane through E
}

TEST(ArcLineManager, ColourStepSpreadsTheWholeGradientFromStartToEnd) {
    // 98 arc points with a 200-entry gradient: step (98 + 2) / 200 = 0.5.
    const double theta = thetaForPoints(100, 95, 105);
    ManagerWith w({arcNode(theta)});
    const ArcLineGeometry g = w.geometry();
    ASSERT_EQ(g.vertices.size(), 200u);
    // Vertex 2k belongs to point k, and with a step of 0.5 the entry is floor(k / 0.5) = 2k, so
    // here the vertex index and the gradient entry are the same number.
    EXPECT_EQ(entryOf(g.vertices[0]), 0);      // S
    EXPECT_EQ(entryOf(g.vertices[2]), 2);      // p0, number 1
    EXPECT_EQ(entryOf(g.vertices[4]), 4);      // p1, number 2
    EXPECT_EQ(entryOf(g.vertices[198]), 198);  // E, number 99
    EXPECT_EQ(entryOf(g.vertices[199]), 198);

    // Opacity multiplies the alpha of the gradient's colours, and the end keeps inside the table.
    struct Case {
        int size;
        float opacity;
    };
    // Tables much shorter and longer than the arcs have points: with a short one several
    // neighbouring points share an entry, with a long one entries are passed over.
    for (const Case c : {Case{7, 0.5f}, Case{3, 1.0f}, Case{255, 0.25f}}) {
        ManagerWith o({arcNode(33.3), arcNode(101)}, c.size);
        o.m.setOpacity(c.opacity);
        const ArcLineGeometry og = o.geometry();
        const std::vector<uint32_t> base = o.m.getBaseVertexIndex();
        for (size_t a = 0; a + 1 < base.size(); ++a) {
            const uint32_t P = (base[a + 1] - base[a]) / 2;
            const float step = float(P) / float(c.size);  // n + 2 = P without left-out points
            const vec11f& end = og.vertices[base[a + 1] - 1];
            // The last point has number P - 1, so its entry is floor((P - 1) * size / P), which
            // stays below size. With 35 points and 7 entries the step is 5 and 34 / 5 gives entry
            // 6.
            EXPECT_EQ(entryOf(end), int(std::floor(float(P - 1) / step)));
            EXPECT_LT(entryOf(end), c.size);
            EXPECT_EQ(entryOf(og.vertices[base[a]]), 0);
            // The gradient's own alpha is 1, so the product is the opacity itself.
            EXPECT_FLOAT_EQ(end.a, c.opacity);
        }
    }
}

TEST(ArcLineManager, SettersDecodeColoursWithTheOpacityInForce) {
    ArcLineManager m;
    EXPECT_FLOAT_EQ(m.getColor().b, 1.0f);
    EXPECT_FLOAT_EQ(m.getColor().a, 1.0f);
    // Has to come before setAnimateColor, which multiplies the opacity of that moment into the
    // colour's alpha.
    m.setOpacity(0.5f);
    // The bytes are alpha, red, green, blue from the top: 0x80, 0xFF, 0x80, 0x00. Alpha becomes
    // 128 / 255 * 0.5, about 0.251. The cast is needed because the literal does not fit a signed
    // int.
    m.setAnimateColor(int(0x80FF8000u));
    EXPECT_FLOAT_EQ(m.getAnimateColor().r, 1.0f);
    EXPECT_FLOAT_EQ(m.getAnimateColor().g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(m.getAnimateColor().b, 0.0f);
    EXPECT_FLOAT_EQ(m.getAnimateColor().a, 128 / 255.0f * 0.5f);
    // Without a gradient the arcs take the plain colour.
    std::vector<SingleArcLineNode*> arcs{arcNode(40)};
    m.setData(arcs);
    // setData takes the nodes over and leaves the caller's list empty, so they cannot be handed
    // over twice.
    EXPECT_TRUE(arcs.empty());
    const ArcLineGeometry g = m.generateVertex(m.getData());
    ASSERT_FALSE(g.vertices.empty());
    EXPECT_FLOAT_EQ(g.vertices[5].b, 1.0f);
}

TEST(ArcLineManager, FiftyEightFramesPerSecondOfDuration) {
    struct Case {
        int duration;
        int frames;
    };
    // A started frame counts as a whole one: 10 ms is 0.58 of a frame and 1 ms is 0.058, and both
    // give 1. Zero and negative durations give no frames.
    const Case cases[] = {
        {1000, 58}, {2000, 116}, {500, 29},  {10, 1},
        {1, 1},     {0, 0},      {-1000, 0}, {2147483647, 124554056}};  // the last in single precision
    for (const Case& c : cases) {
        ArcLineManager m;
        m.setAnimateDuration(c.duration);
        EXPECT_EQ(m.animationFrameCount(), c.frames) << c.duration;
    }
}

TEST(ArcLineManager, NoHighlightWithoutAnimation) {
    ManagerWith w({arcNode(30), arcNode(60)});
    const ArcLineGeometry g = w.geometry();
    for (int f = 0; f < 58; ++f)
        EXPECT_TRUE(w.m.generateAnimateVertex(f, g, w.m.getBaseVertexIndex()).empty());
}

TEST(ArcLineManager, ThirtyOnePointArcHasNoHighlightInFrameZeroThenRunsAlongIt) {
    const double theta = thetaForPoints(31, 25, 35);
    ManagerWith w({arcNode(theta)});
    w.m.setAnimate(true);
    w.m.setAnimateDuration(1000);
    w.m.setHighLightDuration(500);
    // Opacity goes first, so that the opaque red set next is stored with alpha 0.5.
    w.m.setOpacity(0.5f);
    w.m.setAnimateColor(int(0xFFFF0000u));
    const ArcLineGeometry g = w.geometry();
    const std::vector<uint32_t> base = w.m.getBaseVertexIndex();
    ASSERT_EQ(base, std::vector<uint32_t>({0, 62}));
    // highlightMotion takes the arc's vertex count: 62 vertices are 31 points with 30 segments,
    // covered in the 58 frames of one second.
    EXPECT_FLOAT_EQ(w.m.highlightMotion(62).speed, 30.0f / 58.0f);
    EXPECT_TRUE(w.m.generateAnimateVertex(0, g, base).empty());

    const float speed = 30.0f / 58.0f;
    const float tail = std::ceil(0.5f * 58.0f * speed);  // 15: (15 - 2) + 2
    // -1 stands for "no head seen yet", which works because the arc's x values are all large and
    // positive.
    float previousHead = -1, firstHead = -1;
    for (int f = 1; f < 58; ++f) {
        SCOPED_TRACE(f);
        const auto frame = w.m.generateAnimateVertex(f, g, base);
        // c is the number of points the head has reached. Frame 1 gives ceil(0.52) = 1, a single
        // point and so no quad. Frame 2 gives ceil(1.03) = 2, the first segment. Frame 57 gives
        // ceil(29.48) = 30, so the head ends on point 29.
        const float c = std::ceil(float(f) * speed);
        // Points c - 1 down to c - tail that exist on the arc.
        const int shown = int(std::min(tail, c));
        if (shown < 2) {
            EXPECT_TRUE(frame.empty());
            continue;
        }
        ASSERT_EQ(frame.size(), 1u);
        const std::vector<vec11f>& seg = frame[0];
        ASSERT_EQ(seg.size(), size_t(2 * shown));
        for (int j = 1; j <= shown; ++j) {
            const vec11f& v0 = seg[2 * (j - 1)];
            const vec11f& v1 = seg[2 * (j - 1) + 1];
            // j counts back from the head, and point c - j has its pair at twice that index. In
            // frame 10, c is 6, so j = 1 reads vertex 10 and j = 6 reads vertex 0.
            const size_t idx = size_t(2 * (c - j));
            EXPECT_EQ(v0.x, g.vertices[idx].x);
            EXPECT_EQ(v0.nextX, g.vertices[idx].nextX);
            EXPECT_EQ(v1.y, g.vertices[idx + 1].y);
            EXPECT_EQ(v0.isUp, 0.0f);
            EXPECT_EQ(v1.isUp, 2.0f);
            EXPECT_FLOAT_EQ(v0.r, 1.0f);
            EXPECT_FLOAT_EQ(v0.g, 0.0f);
            // Opacity once: it is in the highlight colour already.
            EXPECT_FLOAT_EQ(v0.a, 0.5f / tail * (tail - float(j)));
            EXPECT_EQ(v0.a, v1.a);
        }
        // The head moves on (about half a point per frame), never back.
        const float head = seg[0].x;
        // Not strictly greater: at about half a point per frame the rounded-up head often rests on
        // the same point for two frames.
        EXPECT_GE(head, previousHead);
        if (firstHead < 0) firstHead = head;
        previousHead = head;
    }
    EXPECT_GT(previousHead, firstHead + 20000);
}

TEST(ArcLineManager, GpuHighlightDescriptionMatchesTheSegmentsOfEveryFrame) {
    // Arcs with different point counts get different speeds and tails, so an attribute taken from
    // the wrong arc would show up as a differing segment.
    ManagerWith w({arcNode(30), arcNode(2.5), arcNode(77), arcNode(150, 10000, 30000)});
    w.m.setAnimate(true);
    w.m.setAnimateDuration(1500);
    w.m.setHighLightDuration(400);
    const ArcLineGeometry g = w.geometry();
    const std::vector<uint32_t> base = w.m.getBaseVertexIndex();
    const std::vector<veldkit::vec3f> attributes = w.m.generateHighlightAttributes(base);
    ASSERT_EQ(attributes.size(), g.vertices.size());
    for (int f = 0; f < w.m.animationFrameCount(); ++f) {
        SCOPED_TRACE(f);
        // What the highlight shader draws: a quad ending at point q when c - tail < q - 1 and q < c.
        std::vector<std::vector<vec11f>> gpu;
        for (size_t a = 0; a + 1 < base.size(); ++a) {
            std::vector<vec11f> seg;
            // The comparison uses v before the decrement, so the body sees base[a + 1] - 1 down to
            // base[a], and the unsigned counter does not wrap inside the loop even for the first
            // arc, whose base is 0.
            for (uint32_t v = base[a + 1]; v-- > base[a];) {
                const veldkit::vec3f h = attributes[v];
                // x is the point's number along the arc, y the speed and z the tail. j is
                // therefore the same distance behind the head that the segments built on the CPU
                // count from 1 to the tail.
                const float c = std::ceil(float(f) * h.y), j = c - h.x;
                if (j >= 1 && j <= h.z) seg.push_back(g.vertices[v]);
            }
            // Vertices came last point first; the pairs keep their side order.
            for (size_t k = 0; k + 1 < seg.size(); k += 2) std::swap(seg[k], seg[k + 1]);
            // Fewer than four vertices are a single point at most, which makes no quad. The CPU
            // side leaves out such arcs too, so segments can be compared by position in the list.
            if (seg.size() > 3) gpu.push_back(seg);
        }
        const auto cpu = w.m.generateAnimateVertex(f, g, base);
        ASSERT_EQ(cpu.size(), gpu.size());
        for (size_t s = 0; s < cpu.size(); ++s) {
            ASSERT_EQ(cpu[s].size(), gpu[s].size());
            for (size_t k = 0; k < cpu[s].size(); ++k) EXPECT_EQ(cpu[s][k].x, gpu[s][k].x);
        }
    }
}

TEST(ArcLineManager, HugeHighlightDurationKeepsTheTailToTheArc) {
    for (int duration : {2147483647, 10000000}) {
        ManagerWith w({arcNode(30), arcNode(60)});
        w.m.setAnimate(true);
        w.m.setAnimateDuration(1000);
        w.m.setHighLightDuration(duration);
        const ArcLineGeometry g = w.geometry();
        const std::vector<uint32_t> base = w.m.getBaseVertexIndex();
        const veldkit::ArcHighlightMotion motion = w.m.highlightMotion(base[1] - base[0]);
        // Ten million milliseconds are 580,000 frames of highlight against 58 frames of run. The
        // tail is held to the arc's point count, which also bounds the size of a segment.
        EXPECT_EQ(motion.tail, float(motion.points));
        // Frames past the end of the run and a negative frame are included: whatever segments come
        // back must still fit an arc and have a valid alpha.
        for (int f : {0, 30, 57, 1000, 2147483647, -5}) {
            const auto frame = w.m.generateAnimateVertex(f, g, base);
            for (const auto& seg : frame) {
                EXPECT_LE(seg.size(), size_t(base[2] - base[1]));  // the longer arc's vertex count
                for (const vec11f& v : seg) EXPECT_TRUE(v.a >= 0 && v.a <= 1) << v.a;
            }
        }
    }
}

TEST(ArcLineManager, RibbonKeepsPositionsExactFarFromTheOrigin) {
    // Near 2^28 a float is 16 world units apart; the split keeps what the narrowing dropped.
    const vec2 s{268435000.123, 268000000.456};
    std::vector<SingleArcLineNode*> arcs{new SingleArcLineNode(s, vec2{s.x + 3000.5, s.y + 10.25}, 40)};
    ArcLineManager m;
    m.setData(arcs);
    std::vector<ArcPoint> pts;
    ASSERT_TRUE(m.buildArcPoints(*m.getData()[0], pts));
    const ArcRibbon r = m.generateRibbon(m.getData());
    const ArcLineGeometry g = m.generateVertex(m.getData());
    ASSERT_EQ(r.vertices.size(), 2 * pts.size());
    ASSERT_EQ(r.indices, g.indices);
    for (size_t k = 0; k < pts.size(); ++k) {
        const veldkit::ArcRibbonVertex& v = r.vertices[2 * k];
        // Widen before adding, because a float sum would round to a multiple of 16 again. For x =
        // 268435000.123 the nearest float is 268435008, which leaves -7.877 for the low part.
        EXPECT_NEAR(double(v.highX) + double(v.lowX), pts[k].position.x, 1e-6);
        EXPECT_NEAR(double(v.highY) + double(v.lowY), pts[k].position.y, 1e-6);
        // The ribbon stores `next` as an offset from the position, not as a coordinate, so a
        // single float is precise enough for it.
        EXPECT_NEAR(double(v.nextX), pts[k].next.x - pts[k].position.x, 1e-3);
        EXPECT_EQ(v.r, g.vertices[2 * k].r);
        EXPECT_EQ(r.vertices[2 * k + 1].isUp, 2.0f);
    }
}

// Arcs are thinned only where their chords stay within a screen point of the circle at the
// deepest zoom: an arc of a few metres is, a city-wide or wider one keeps every sample.
TEST(ArcLineManager, ThinsOnlyArcsWhoseSamplesAPointCannotTellApart) {
    struct Case {
        const char* name;
        double startLng, endLng, arc;
        int maxZoom;
        bool thinned;
    };
    const Case cases[] = {
        {"continental arc at zoom 22", -12, 12, 30, 22, false},
        {"wide continental arc at zoom 22", -12, 12, 170, 22, false},
        {"city arc at zoom 22", 0, 0.05, 170, 22, false},
        {"city arc at zoom 12", 0, 0.05, 170, 12, true},
        {"arc of 10 m at zoom 22", 0, 0.0001, 170, 22, true},
        {"world arc at zoom 1", -150, 150, 170, 1, true},
        {"world arc at zoom 3", -150, 150, 170, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleArcLineNode node(veldkit::latLngToWorld(0, c.startLng), veldkit::latLngToWorld(0, c.endLng), c.arc);
        ArcLineManager all, bounded;
        // World units per screen point at the deepest zoom, one unit at zoom 20: 0.25 at zoom 22,
        // 256 at zoom 12 and 524288 at zoom 1.
        const double pixel = std::ldexp(1.0, 20 - c.maxZoom);
        bounded.setFinestPixel(pixel);
        std::vector<ArcPoint> every, kept;
        int stride = 0;
        ASSERT_TRUE(all.buildArcPoints(node, every));
        ASSERT_TRUE(bounded.buildArcPoints(node, kept, &stride));
        if (!c.thinned) {
            // With stride 1 the bounded manager must give the very same samples, so the positions
            // are compared for equality without tolerance.
            EXPECT_EQ(stride, 1);
            ASSERT_EQ(kept.size(), every.size());
            for (size_t i = 0; i < kept.size(); ++i) {
                EXPECT_EQ(kept[i].position.x, every[i].position.x);
                EXPECT_EQ(kept[i].position.y, every[i].position.y);
            }
            continue;
        }
        EXPECT_GT(stride, 1);
        // A stride of at least 2 keeps no more than half the samples, and the allowance of 2
        // covers the ends, which are always kept.
        EXPECT_LE(kept.size(), every.size() / 2 + 2);
        // Every sample left out lies within a point of the chord between the kept ones around it.
        const vec2 s = node.getStartCoordinate(), e = node.getEndCoordinate();
        vec2 centre;
        const double r =
            std::fabs(veldkit::MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(c.arc, s, e, &centre));
        for (size_t i = 0; i + 1 < kept.size(); ++i) {
            const double dx = kept[i + 1].position.x - kept[i].position.x;
            const double dy = kept[i + 1].position.y - kept[i].position.y;
            const double half = std::hypot(dx, dy) / 2;
            // This is how far the circle rises above the middle of a chord. With r = 1000 and a
            // chord of 40, half is 20 and the rise is 1000 - sqrt(999600), about 0.2. The max
            // keeps rounding from putting a negative number under the root.
            EXPECT_LE(r - std::sqrt(std::max(0.0, r * r - half * half)), pixel) << "chord " << i;
        }
        EXPECT_EQ(kept.front().position.x, every.front().position.x);
        EXPECT_EQ(kept.back().position.x, every.back().position.x);
    }
}

TEST(ArcLineManager, StrideNeverThinsWithoutAPointSize) {
    // NaN compares false with everything, so it has to end up at stride 1 just as zero and
    // negative sizes do.
    for (double pixel : {0.0, -1.0, std::nan("")}) EXPECT_EQ(ArcLineManager::sampleStride(1e6, pixel), 1);
    EXPECT_EQ(ArcLineManager::sampleStride(std::nan(""), 1), 1);
    // A circle within a point of its centre needs no sample at all.
    EXPECT_EQ(ArcLineManager::sampleStride(0.1, 1), 180);
}

TEST(ArcLineManager, PointBoundSamplesManyArcsCoarserWithBoxesAroundTheirFinerRibbons) {
    struct Case {
        const char* name;
        int count;
        double span;  // degrees of longitude and latitude the ends spread over
        bool draw3D;
        bool bounded;
    };
    const Case cases[] = {
        {"2,000 continental arcs", 2000, 40, false, false},
        // Standing, so that the boxes' heights are checked too.
        {"20,000 standing arcs world-wide", 20000, 100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SingleArcLineNode*> nodes;
        uint32_t seed = 7;
        // The unsigned product wraps modulo 2^32, and dividing by 2^32 maps the seed into [0, 1).
        // The fixed seed repeats the same number sequence in each run.
        auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
        for (int i = 0; i < c.count; ++i) {
            const vec2 s = veldkit::latLngToWorld(-c.span / 2 + c.span * next(), -c.span / 2 + c.span * next());
            const vec2 e = veldkit::latLngToWorld(-c.span / 2 + c.span * next(), -c.span / 2 + c.span * next());
            nodes.push_back(new SingleArcLineNode(s, e, 170));
        }
        ArcLineManager m;
        m.setDraw3D(c.draw3D);
        m.setFinestPixel(0.25);
        m.setData(nodes);
        const uint64_t points = m.generateRibbonPoints(m.getData()).size();
        // The layout is read after generateRibbonPoints, which settles the sampling size and the
        // boxes. Its `source` maps an arc of the layout back to its node in getData().
        const veldkit::ArcRibbonLayout& layout = m.getLayout();
        ASSERT_EQ(layout.source.size(), size_t(c.count));
        EXPECT_EQ(m.samplingPixel(m.getData(), 0.25), layout.pixel);
        if (!c.bounded) {
            EXPECT_EQ(layout.pixel, 0.25);
            EXPECT_GT(points, uint64_t(c.count) * 100);
            continue;
        }
        EXPECT_GT(layout.pixel, 0.25);
        EXPECT_LE(points, ArcLineManager::kPointBudget);
        // A power of two finer would not fit: not much coarser than it must be.
        EXPECT_GT(points, ArcLineManager::kPointBudget / 4);
        size_t coarse = 0;
        // Adding up the per-arc flags counts the coarsely sampled arcs. The loop's c hides the
        // case only inside the loop.
        for (uint8_t c : layout.coarse) coarse += c;
        EXPECT_GT(coarse, size_t(c.count) / 2);
        // The finest ribbon of an arc lies in the box its coarse one is culled and picked by
        // (every seventh arc: the sanitizer run is slow).
        std::vector<ArcPoint> finest;
        for (size_t a = 0; a < layout.source.size(); a += 7) {
            // The vector is reused from arc to arc, so buildArcPoints has to replace its contents:
            // points left from an earlier arc would fall outside this arc's box.
            ASSERT_TRUE(m.buildArcPoints(*m.getData()[layout.source[a]], finest));
            const veldkit::ArcExtent& box = layout.extents[a];
            for (const ArcPoint& p : finest) {
                // The slack scales with the coordinates: near the middle of the world, with x and
                // y around 1.3e8, it is about 0.27 units.
                const double slack = 1e-9 * (std::fabs(p.position.x) + std::fabs(p.position.y));
                ASSERT_TRUE(p.position.x >= box.min.x - slack && p.position.x <= box.max.x + slack &&
                            p.position.y >= box.min.y - slack && p.position.y <= box.max.y + slack &&
                            p.position.z >= box.min.z - slack && p.position.z <= box.max.z + slack)
                    << "arc " << a;
            }
        }
    }
}

TEST(ArcLineManager, RibbonFromOneRecordAPointIsTheRibbonItself) {
    for (int variant = 0; variant < 3; ++variant) {
        const bool draw3D = variant == 1, plain = variant == 2;
        SCOPED_TRACE(draw3D ? "standing" : plain ? "plain colour" : "flat");
        ManagerWith w({arcNode(30), arcNode(0), arcNode(170, 90000, -20000), arcNode(2.5), arcNode(90, 3, 4)});
        w.m.setDraw3D(draw3D);
        w.m.setOpacity(0.5f);
        // Without a gradient the records carry the plain colour, the second way a vertex gets its
        // colour.
        if (plain) w.m.setGradient(nullptr);
        const ArcRibbon whole = w.m.generateRibbon(w.m.getData());
        const std::vector<uint32_t> base = w.m.getBaseVertexIndex();
        const std::vector<veldkit::ArcRibbonPoint> points = w.m.generateRibbonPoints(w.m.getData());
        // Generating records keeps the base counted in vertices, two per point, although only one
        // record per point is produced. That is why ribbonFromPoints can take the same base.
        EXPECT_EQ(w.m.getBaseVertexIndex(), base);
        const ArcRibbon made = w.m.ribbonFromPoints(points, base);
        ASSERT_EQ(made.vertices.size(), whole.vertices.size());
        EXPECT_EQ(made.indices, whole.indices);
        // Compares bytes, so even a differing sign of zero would count. The sizes were asserted
        // equal above, which keeps the comparison inside both buffers.
        EXPECT_EQ(0, std::memcmp(made.vertices.data(), whole.vertices.data(),
                                 whole.vertices.size() * sizeof(veldkit::ArcRibbonVertex)));
        // Records that do not fill the base make no ribbon rather than reading past them.
        EXPECT_TRUE(w.m.ribbonFromPoints({points.begin(), points.end() - 1}, base).vertices.empty());
    }
}
