/*
 * Turns arcs between two end points into triangle ribbons and works out which stretch of a ribbon
 * is lit in an animation frame. The ribbon generators share one walk: it estimates the size of the
 * arcs, picks a sampling pixel that meets the point budget, builds each arc's points and hands
 * them to a sink that writes vertices or compact records. The walk also fills a layout, whose base
 * offsets the highlight methods and ribbonFromPoints need, so a generator has to run first.
 * Opacity is multiplied into plain colours when they are set, but into gradient colours when they
 * are looked up.
 */
#include "arcline/ArcLineManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/LogUtil.h"
#include "kit/MathUtil.h"

namespace veldkit {

namespace {

constexpr const char* kTag = "ArcLineManager";
// An absolute tolerance per axis: a first or last sample this near to S or E counts as that end
// point and is dropped.
constexpr double kCoincident = 1e-6;

// Only alpha is scaled by the opacity; red, green and blue are not premultiplied. Shifting an
// unsigned value avoids sign extension: 0x80FF0000 at opacity 0.5 gives red 1 and alpha 128 / 255
// * 0.5, about 0.25.
RGBColor decode(int argb, float opacity) {
    const uint32_t c = uint32_t(argb);
    return RGBColor(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                    ((c >> 24) & 0xFF) / 255.0f * opacity);
}

bool coincides(vec2 a, vec2 b) {
    return std::fabs(a.x - b.x) < kCoincident && std::fabs(a.y - b.y) < kCoincident;
}

// Two triangles join each pair of consecutive points; indices are the arc's own plus base.
void appendQuads(std::vector<uint32_t>& indices, uint32_t base, uint32_t vertexCount) {
    // Written as k + 4 <= vertexCount so that a count below 4 adds nothing, where an unsigned
    // subtraction would wrap round. Base 10 with 6 vertices gives 10 11 12, 11 12 13, 12 13 14, 13
    // 14 15. The winding alternates from triangle to triangle, so back-face culling would drop
    // half of them.
    for (uint32_t k = 0; k + 4 <= vertexCount; k += 2) {
        const uint32_t q[6] = {k, k + 1, k + 2, k + 1, k + 2, k + 3};
        for (uint32_t i : q) indices.push_back(base + i);
    }
}

vec11f toVec11f(const ArcPoint& p, float side) {
    vec11f v;
    v.x = float(p.position.x), v.y = float(p.position.y), v.z = float(p.position.z);
    v.nextX = float(p.next.x), v.nextY = float(p.next.y), v.nextZ = float(p.next.z);
    v.r = p.color.r, v.g = p.color.g, v.b = p.color.b, v.a = p.color.a;
    v.isUp = side;
    return v;
}

ArcRibbonVertex toRibbon(const ArcPoint& p, float side) {
    ArcRibbonVertex v;
    // Near 2^27 neighbouring floats lie 16 apart, so 134217733.25 splits into high 134217728 and
    // low 5.25. The remainder has to be taken in double against the already rounded high part, or
    // it is lost.
    v.highX = float(p.position.x), v.highY = float(p.position.y);
    v.lowX = float(p.position.x - double(v.highX)), v.lowY = float(p.position.y - double(v.highY));
    v.z = float(p.position.z);
    // Subtracted in double before narrowing: two close points far from the origin could round to
    // the same float and leave no direction.
    v.nextX = float(p.next.x - p.position.x), v.nextY = float(p.next.y - p.position.y);
    v.nextZ = float(p.next.z - p.position.z);
    v.r = p.color.r, v.g = p.color.g, v.b = p.color.b, v.a = p.color.a;
    v.isUp = side;
    return v;
}

}  // namespace

ArcLineManager::ArcLineManager() {
    // Opacity comes first because setColor multiplies it into the alpha. Inside a constructor
    // these virtual calls reach this class's own versions, not an override.
    setOpacity(1.0f);
    setColor(int(0xFF0000FFu));
}

ArcLineManager::~ArcLineManager() {
    for (SingleArcLineNode* node : nodes) delete node;
    delete gradient;
}

// Changes only what is decoded or looked up afterwards. color and animateColor keep the alpha they
// were given, so a new opacity reaches them through another setColor and setAnimateColor.
void ArcLineManager::setOpacity(float o) { opacity = o; }

void ArcLineManager::setColor(int argb) { color = decode(argb, opacity); }

void ArcLineManager::setAnimateColor(int argb) { animateColor = decode(argb, opacity); }

void ArcLineManager::setGradient(Gradient* g) {
    // Handing in the gradient already held must not delete it, since it stays in use.
    if (g == gradient) return;
    delete gradient;
    gradient = g;
}

// The old nodes are deleted before the new ones move in, so data must not contain pointers this
// manager already owns, such as those getData returns. Swapping with a temporary releases the old
// storage and leaves an empty vector for the caller to receive.
void ArcLineManager::setData(std::vector<SingleArcLineNode*>& data) {
    for (SingleArcLineNode* node : nodes) delete node;
    std::vector<SingleArcLineNode*>().swap(nodes);
    nodes.swap(data);
}

// Spreads the colour map evenly along the arc; step is the number of points per entry. With 8
// samples, 10 points in all, and 5 colours, step is 2: points 0 and 1 take entry 0 and the end
// point, number 9, takes entry 4.
int32_t ArcLineManager::pointEntry(size_t number, float step) const {
    if (!gradient || !gradient->colors || gradient->colorMapSize <= 0) return -1;
    const int size = gradient->colorMapSize;
    const float at = std::floor(float(number) / step);
    // Rounding can land the end point on size itself.
    return (at >= float(size)) ? size - 1 : (at > 0 ? int(at) : 0);
}

// An entry kept in a point record can outlast the gradient it was made for, hence the range check
// with the plain colour as fallback. color already carries the opacity; a gradient colour gets it
// here on a copy, so repeated lookups do not fade the map.
RGBColor ArcLineManager::entryColor(int32_t entry) const {
    if (entry < 0 || !gradient || !gradient->colors || entry >= gradient->colorMapSize) return color;
    RGBColor c = gradient->colors[entry];
    c.a *= opacity;
    return c;
}

int ArcLineManager::sampleStride(double radius, double pixel) {
    // The negated comparisons also catch NaN, for which every sample is kept.
    if (!(pixel > 0) || !(radius > 0) || !std::isfinite(radius)) return 1;
    // A chord over a central angle a lies at most radius * (1 - cos(a / 2)) from its circle.
    constexpr double kSampleDegrees = 2;
    const double ratio = pixel / std::fabs(radius);
    // Solves the formula above for a. Beyond a ratio of 2 the acos argument would drop below -1
    // and give NaN, so the full circle is taken. Radius 1000 and pixel 1 give about 5.1 degrees,
    // hence stride 2: chords over 4 degrees stray by 0.61, over 6 degrees by 1.37.
    const double angle = ratio >= 2 ? 360 : 2 * std::acos(1 - ratio) * 180 / 3.14159265358979323846;
    const double stride = std::floor(angle / kSampleDegrees);
    return stride < 1 ? 1 : (stride > 180 ? 180 : int(stride));
}

// Solves the circle, samples it, keeps every stride-th sample between S and E, then links each
// point to its successor. points is cleared even on failure, while strideOut is written only once
// the arc has samples. Success means at least two points, which walkArcs relies on for its index
// count.
bool ArcLineManager::buildArcPoints(const SingleArcLineNode& node, std::vector<ArcPoint>& points,
                                    int* strideOut, double pixel) const {
    points.clear();
    const vec2 s = node.getStartCoordinate(), e = node.getEndCoordinate();
    const double theta = node.arc();
    if (!std::isfinite(theta)) {
        orbmap::LogUtil::d(kTag, "arc skipped: angle %f is not a finite number", theta);
        return false;
    }
    vec2 centre;
    const double radius = MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(theta, s, e, &centre);
    if (!std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) return false;
    const std::vector<vec2> arc = MathUtil::generateArcPointWithCenter(centre, s, e, radius, false);
    if (arc.empty()) return false;
    const int stride = sampleStride(radius, pixel < 0 ? finestPixel : pixel);
    if (strideOut) *strideOut = stride;

    const size_t n = arc.size();
    // Counted over all n samples, not just the kept ones, so a point has the same colour at any
    // stride. Without a colour map the divisor is 1, and pointEntry returns -1 before it uses
    // step.
    const float step =
        float(n + 2) / float(gradient && gradient->colorMapSize > 0 ? gradient->colorMapSize : 1);
    // Applied to the samples only; both ends are placed at height 0.
    auto lift = [&](vec2 p) -> vec3 {
        if (!draw3D) return {p.x, p.y, 0};
        return MathUtil::calculate3DCoordinate(s, e, p);
    };
    points.reserve(n + 2);
    auto point = [&](vec3 at, size_t number) {
        const int32_t entry = pointEntry(number, step);
        // next stays zero until the sequence is complete; the loop after the end point fills it.
        points.push_back({at, {}, entryColor(entry), entry});
    };
    point({s.x, s.y, 0}, 0);
    for (size_t k = 0; k < n; ++k) {
        // The last gap may be shorter than the others: 10 samples at stride 4 keep 0, 4 and 8, and
        // then E follows.
        if (k % size_t(stride) != 0) continue;
        // A sample on an end point would give that end a zero direction.
        if (k == 0 && coincides(arc[k], s)) continue;
        if (k == n - 1 && coincides(arc[k], e)) continue;
        const vec3 lifted = lift(arc[k]);
        // Samples of a tiny arc far from the origin can round onto the point before: a zero
        // direction there gives the ribbon no width to extrude along.
        const vec3& before = points.back().position;
        if (lifted.x == before.x && lifted.y == before.y && lifted.z == before.z) continue;
        point(lifted, k + 1);
    }
    point({e.x, e.y, 0}, n + 1);

    for (size_t m = 0; m + 1 < points.size(); ++m) points[m].next = points[m + 1].position;
    // The end continues the last segment: mirrored through E.
    const vec3 last = points[points.size() - 2].position;
    // The height of E is 0, so 2 * 0 - last.z shortens to this. With last at (8, 0, 3) and E at
    // (10, 0, 0), next is (12, 0, -3).
    points.back().next = {2 * e.x - last.x, 2 * e.y - last.y, 0 - last.z};
    return true;
}

namespace {

// What the point budget needs of an arc before its points are made.
struct ArcShape {
    double radius = 0;
    double samples = 0;  // 2-degree samples of the circle on the arc, a little over
};

// An arc whose circle cannot be solved keeps zero samples, and pointsAt then counts no points for
// it.
ArcShape shapeOf(const SingleArcLineNode* node) {
    ArcShape shape;
    if (!node || !std::isfinite(node->arc())) return shape;
    const vec2 s = node->getStartCoordinate(), e = node->getEndCoordinate();
    const double r = MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(node->arc(), s, e, nullptr);
    const double chord = std::hypot(e.x - s.x, e.y - s.y);
    if (!std::isfinite(r) || !(r > 0) || !(chord > 0)) return shape;
    // Half the chord over the radius is the sine of half the central angle. min stops rounding
    // from lifting it past 1, where asin gives NaN. Radius 100 and chord 100 give 60 degrees.
    const double minor = 2 * std::asin(std::min(1.0, chord / (2 * r))) * 180 / 3.14159265358979323846;
    shape.radius = r;
    // An angle above 90 goes the long way round the circle. In the same example the short arc
    // counts 60 / 2 + 2 = 32 samples and the long one 300 / 2 + 2 = 152.
    shape.samples = (node->arc() <= 90 ? minor : 360 - minor) / 2 + 2;
    return shape;
}

// Points of the arc sampled for this pixel: its kept samples and both ends.
uint64_t pointsAt(const ArcShape& shape, double pixel) {
    if (!(shape.samples > 0)) return 0;
    // 32 samples at stride 3 round up to 11 kept ones, and the two ends make 13 points.
    return uint64_t(std::ceil(shape.samples / ArcLineManager::sampleStride(shape.radius, pixel))) + 2;
}

}  // namespace

namespace {

uint64_t totalAt(const std::vector<ArcShape>& shapes, double pixel) {
    uint64_t sum = 0;
    for (const ArcShape& shape : shapes) sum += pointsAt(shape, pixel);
    return sum;
}

// Past the budget the arcs are sampled for the finest pixel, a power of two coarser than the
// deepest zoom's, at which all of them fit: sampling grows with a zoom no screen shows them
// whole at. wanted: the points at finest; points: at the pixel returned.
double budgetPixel(const std::vector<ArcShape>& shapes, double finest, uint64_t* wanted, uint64_t* points) {
    *wanted = *points = totalAt(shapes, finest);
    if (*wanted <= ArcLineManager::kPointBudget) return finest;
    // Doubling zero stays zero, so without a positive finest pixel the search starts from 2^-30.
    const double from = finest > 0 ? finest : std::ldexp(1.0, -30);
    int lo = 0, hi = 80;  // coarsest: every arc down to its ends and a sample or two
    // Bisection works because a coarser pixel never lowers a stride, so the total never rises with
    // the exponent. lo stands for a pixel too fine and hi for one that fits; the starting values
    // are assumed, not tested. At most 7 totals are computed.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (totalAt(shapes, std::ldexp(from, mid)) <= ArcLineManager::kPointBudget ? hi : lo) = mid;
    }
    *points = totalAt(shapes, std::ldexp(from, hi));
    // A finest pixel of 0.5 with hi at 3 returns 4.
    return std::ldexp(from, hi);
}

}  // namespace

// Runs the same search as walkArcs, so for the same arcs and finest it returns the pixel the
// layout would record.
double ArcLineManager::samplingPixel(const std::vector<SingleArcLineNode*>& arcs, double finest) const {
    std::vector<ArcShape> shapes(arcs.size());
    for (size_t i = 0; i < arcs.size(); ++i) shapes[i] = shapeOf(arcs[i]);
    uint64_t wanted = 0, points = 0;
    return budgetPixel(shapes, finest, &wanted, &points);
}

// Emit needs reserve(vertices, indices) and a call operator taking an arc's points, their count
// and its first vertex. It is called once per drawn arc, in input order. extents, source and
// coarse grow in step with the arcs, and base ends with one entry more. The point buffer is reused
// for the next arc, so a sink must copy what it keeps.
template <class Emit>
void ArcLineManager::walkArcs(const std::vector<SingleArcLineNode*>& arcs, double finest, bool log,
                              ArcRibbonLayout& out, Emit&& emit) const {
    out = ArcRibbonLayout();
    std::vector<ArcShape> shapes(arcs.size());
    for (size_t i = 0; i < arcs.size(); ++i) shapes[i] = shapeOf(arcs[i]);
    uint64_t wanted = 0, estimate = 0;
    const double pixel = budgetPixel(shapes, finest, &wanted, &estimate);
    out.pixel = pixel;
    // Sized once from the estimate: grown by push_back, hundreds of megabytes of ribbon are
    // copied and faulted in again and again.
    emit.reserve(size_t(2 * estimate), size_t(6 * estimate));
    out.base.reserve(arcs.size() + 1);
    out.extents.reserve(arcs.size());
    out.source.reserve(arcs.size());
    out.coarse.reserve(arcs.size());
    std::vector<ArcPoint> points;
    uint64_t total = 0, totalIndices = 0;
    size_t thinned = 0;
    for (size_t i = 0; i < arcs.size(); ++i) {
        int stride = 1;
        if (!arcs[i] || !buildArcPoints(*arcs[i], points, &stride, pixel)) continue;
        // budgetPixel hands finest back unchanged when the budget holds, so an exact comparison is
        // enough to reuse the stride.
        const int finestStride = pixel == finest ? stride : sampleStride(shapes[i].radius, finest);
        if (finestStride > 1) ++thinned;
        const uint64_t count = 2 * uint64_t(points.size());
        // Indices are 32-bit and one draw counts them in a GLsizei.
        if (total + count > std::numeric_limits<uint32_t>::max() ||
            totalIndices + 3 * (count - 2) > uint64_t(std::numeric_limits<int32_t>::max())) {
            if (log) orbmap::LogUtil::i(kTag, "arcs from %zu on left out: too many vertices for one draw", i);
            // Later arcs are left out too, even short ones that would still fit. The closing entry
            // of base is written all the same.
            break;
        }
        // Each step between neighbouring points takes 6 indices: 5 points make 10 vertices and 3 *
        // (10 - 2) = 24 indices.
        totalIndices += 3 * (count - 2);
        // total is still this arc's first vertex here, and it may grow only after emit has used
        // it.
        out.base.push_back(uint32_t(total));
        out.source.push_back(uint32_t(i));
        ArcExtent box{points[0].position, points[0].position};
        for (const ArcPoint& p : points) {
            box.min = {std::min(box.min.x, p.position.x), std::min(box.min.y, p.position.y),
                       std::min(box.min.z, p.position.z)};
            box.max = {std::max(box.max.x, p.position.x), std::max(box.max.y, p.position.y),
                       std::max(box.max.z, p.position.z)};
        }
        const bool coarse = stride > finestStride;
        if (coarse) {
            // Its finer ribbon bulges past these chords by up to their distance from the circle.
            const double bulge = shapes[i].radius * (1 - std::cos(stride * 3.14159265358979323846 / 180));
            // A chord spans 2 * stride degrees, so half its angle is stride degrees: radius 1000
            // at stride 10 bulges by about 15.2 units. Flat arcs stay at height 0 and need no
            // margin there.
            box.min = {box.min.x - bulge, box.min.y - bulge, box.min.z - (draw3D ? bulge : 0)};
            box.max = {box.max.x + bulge, box.max.y + bulge, box.max.z + (draw3D ? bulge : 0)};
        }
        out.extents.push_back(box);
        out.coarse.push_back(uint8_t(coarse));
        emit(points.data(), points.size(), uint32_t(total));
        total += count;
    }
    out.base.push_back(uint32_t(total));
    if (!log) return;
    if (thinned > 0)
        orbmap::LogUtil::i(kTag,
                           "%zu of %zu arcs drawn with fewer points: within one pixel (%g world units) of "
                           "their circles at the deepest zoom",
                           thinned, arcs.size(), finest);
    if (pixel != finest)
        orbmap::LogUtil::i(kTag,
                           "arcs sampled within %g world units of their circles, not %g: %llu points "
                           "at the deepest zoom pass the bound of %llu; arcs in view are sampled "
                           "finer as the map zooms in",
                           pixel, finest, (unsigned long long)wanted, (unsigned long long)kPointBudget);
}

namespace {
// Appends each arc's ribbon, two vertices a point, to a geometry sized once for all of them.
template <class Geometry, class Convert>
struct RibbonSink {
    // Held by reference, so the geometry has to outlive the walk.
    Geometry& g;
    Convert convert;
    void reserve(size_t vertices, size_t indices) {
        g.vertices.reserve(vertices);
        g.indices.reserve(indices);
    }
    void operator()(const ArcPoint* points, size_t count, uint32_t base) {
        for (size_t k = 0; k < count; ++k) {
            // Both vertices of a pair share one position and differ only in the side marker.
            // generateAnimateVertex relies on the pairs starting at even offsets within the arc.
            g.vertices.push_back(convert(points[k], 0.0f));
            g.vertices.push_back(convert(points[k], 2.0f));
        }
        appendQuads(g.indices, base, uint32_t(2 * count));
    }
};
template <class Geometry, class Convert>
RibbonSink<Geometry, Convert> ribbonSink(Geometry& g, Convert convert) {
    return {g, convert};
}
// One record a point.
struct PointSink {
    std::vector<ArcRibbonPoint>& out;
    // The estimate counts two vertices a point, and records need no indices.
    void reserve(size_t vertices, size_t) { out.reserve(vertices / 2); }
    void operator()(const ArcPoint* points, size_t count, uint32_t) {
        for (size_t k = 0; k < count; ++k)
            out.push_back({points[k].position.x, points[k].position.y, points[k].position.z, points[k].entry});
    }
};
}  // namespace

// Overwrites the layout, so base offsets copied from an earlier run belong to the earlier geometry
// only.
ArcLineGeometry ArcLineManager::generateVertex(const std::vector<SingleArcLineNode*>& arcs) {
    ArcLineGeometry g;
    walkArcs(arcs, finestPixel, true, layout, ribbonSink(g, toVec11f));
    return g;
}

ArcRibbon ArcLineManager::generateRibbon(const std::vector<SingleArcLineNode*>& arcs) {
    ArcRibbon g;
    walkArcs(arcs, finestPixel, true, layout, ribbonSink(g, toRibbon));
    return g;
}

std::vector<ArcRibbonPoint> ArcLineManager::generateRibbonPoints(const std::vector<SingleArcLineNode*>& arcs) {
    std::vector<ArcRibbonPoint> points;
    walkArcs(arcs, finestPixel, true, layout, PointSink{points});
    return points;
}

// The checks finish before the first vertex is made, so points and base that disagree give an
// empty ribbon, not a partial one. An arc needs 4 vertices, that is 2 points, because its last
// point looks back at arc[k - 1].
ArcRibbon ArcLineManager::ribbonFromPoints(const std::vector<ArcRibbonPoint>& points,
                                           const std::vector<uint32_t>& base) const {
    ArcRibbon g;
    if (base.empty() || size_t(base.back()) != 2 * points.size()) return g;
    const size_t arcs = base.size() - 1;
    for (size_t a = 0; a < arcs; ++a)
        if (base[a + 1] < base[a] + 4) return g;
    g.vertices.reserve(base.back());
    // Base 0, 10, 16 gives 3 * (16 - 2 * 2) = 36 indices: 24 for the 4 segments of the first arc
    // and 12 for the 2 of the second.
    g.indices.reserve(3 * (size_t(base.back()) - 2 * arcs));
    for (size_t a = 0; a < arcs; ++a) {
        // base counts vertices and one record stands for two of them, hence the halving.
        const ArcRibbonPoint* arc = points.data() + base[a] / 2;
        const size_t count = (base[a + 1] - base[a]) / 2;
        for (size_t k = 0; k < count; ++k) {
            ArcPoint p{{arc[k].x, arc[k].y, arc[k].z}, {}, entryColor(arc[k].entry), arc[k].entry};
            if (k + 1 < count) {
                p.next = {arc[k + 1].x, arc[k + 1].y, arc[k + 1].z};
            } else {
                // As buildArcPoints ends an arc: the last segment mirrored through E.
                const ArcRibbonPoint& last = arc[k - 1];
                p.next = {2 * p.position.x - last.x, 2 * p.position.y - last.y, 0 - last.z};
            }
            g.vertices.push_back(toRibbon(p, 0.0f));
            g.vertices.push_back(toRibbon(p, 2.0f));
        }
        appendQuads(g.indices, base[a], base[a + 1] - base[a]);
    }
    return g;
}

ArcRibbon ArcLineManager::generateRibbon(const std::vector<SingleArcLineNode*>& arcs, double finest,
                                         ArcRibbonLayout& out) const {
    ArcRibbon g;
    walkArcs(arcs, finest, false, out, ribbonSink(g, toRibbon));
    return g;
}

// Rounds up so that a partial last frame counts: 1010 ms is 58.58 frames and gives 59.
int ArcLineManager::animationFrameCount() const {
    const float frames = std::ceil(float(animateDuration) / 1000.0f * kFramesPerSecond);
    return frames > 0 ? int(frames) : 0;
}

// For 20 vertices there are 10 points and 9 segments. With an animation of 1000 ms and a highlight
// of 500 ms, speed is 9 / 58, about 0.155 points a frame, and tail is ceil(4.5) = 5.
ArcHighlightMotion ArcLineManager::highlightMotion(uint32_t arcVertexCount) const {
    ArcHighlightMotion m;
    m.points = int32_t(arcVertexCount / 2);
    const int32_t segments = int32_t(arcVertexCount) / 2 - 1;
    const float frames = float(animateDuration) / 1000.0f * kFramesPerSecond;
    // A duration of 0 divides to infinity, which min cuts down to the whole arc in one frame. A
    // single point has no segment and gives 0 / 0 instead, and that NaN becomes 0 below.
    m.speed = std::min(float(segments) / frames, float(segments));
    if (std::isnan(m.speed)) m.speed = 0;
    float tail = std::ceil(float(highLightDuration) / 1000.0f * kFramesPerSecond * m.speed) - 2;
    if (!(tail > 0)) tail = 0;
    // However long the highlight lasts, it covers no more than the arc.
    m.tail = std::min(tail + 2, float(std::max(m.points, 2)));
    return m;
}

std::vector<std::vector<vec11f>> ArcLineManager::generateAnimateVertex(
    int frame, const ArcLineGeometry& geometry, const std::vector<uint32_t>& base) const {
    std::vector<std::vector<vec11f>> result;
    if (!animate) return result;
    // max keeps an empty base from wrapping the count round.
    const size_t arcs = std::max<size_t>(base.size(), 1) - 1;
    for (size_t a = 0; a < arcs; ++a) {
        // An offset outside the geometry ends the loop; segments already made are still returned.
        if (base[a + 1] < base[a] || base[a + 1] > geometry.vertices.size()) break;
        const uint32_t V = base[a + 1] - base[a];
        const ArcHighlightMotion m = highlightMotion(V);
        const float head = float(frame) * m.speed;
        // A head past the arc's end (a frame beyond the animation) shows nothing on that arc.
        if (!(2.0f * std::floor(head) <= float(V) - 1.0f)) continue;
        const float c = std::ceil(head);
        // Only tail steps that land on the arc: the point number c - j must lie in [0, points).
        const float first = std::max(1.0f, c - float(m.points - 1));
        const float last = std::min(m.tail, c);
        std::vector<vec11f> segment;
        const vec11f* arc = geometry.vertices.data() + base[a];
        for (float j = first; j <= last; j += 1.0f) {
            // In the 20-vertex example, frame 29 puts head at 4.5 with tail 5, so j runs from 1 to
            // 5 and idx is 8, 6, 4, 2, 0: the pairs run from the head backwards.
            const float idx = 2.0f * std::ceil(head - j);
            if (!(idx >= 0.0f && idx < float(V) - 1.0f)) continue;
            // Fades linearly: with tail 5, j = 1 has 0.8 of the colour's alpha and j = 5 has none.
            const float alpha = animateColor.a / m.tail * (m.tail - j);
            vec11f v0 = arc[size_t(idx)], v1 = arc[size_t(idx) + 1];
            for (vec11f* v : {&v0, &v1})
                v->r = animateColor.r, v->g = animateColor.g, v->b = animateColor.b, v->a = alpha;
            v0.isUp = 0.0f;
            v1.isUp = 2.0f;
            segment.push_back(v0);
            segment.push_back(v1);
        }
        // A single pair spans no quad, so at least two are needed.
        if (segment.size() > 3) result.push_back(std::move(segment));
    }
    return result;
}

std::vector<vec3f> ArcLineManager::generateHighlightAttributes(const std::vector<uint32_t>& base) const {
    std::vector<vec3f> out;
    if (base.empty()) return out;
    out.reserve(base.back());
    for (size_t a = 0; a + 1 < base.size(); ++a) {
        const uint32_t V = base[a + 1] - base[a];
        const ArcHighlightMotion m = highlightMotion(V);
        // Integer division gives both vertices of a pair the same point number: 0, 0, 1, 1 and so
        // on. speed and tail are equal for a whole arc but differ between arcs, so they are
        // repeated on each vertex.
        for (uint32_t v = 0; v < V; ++v) out.push_back({float(v / 2), m.speed, m.tail});
    }
    return out;
}

}  // namespace veldkit
