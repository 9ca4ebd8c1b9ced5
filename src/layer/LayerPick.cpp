/*
 * Does the geometry of a pick on the CPU, in double precision. PickQuery turns the frame's
 * matrices into conversions between world, clip space and pixels, and the distance functions and
 * pickRibbon measure in those pixels how far a drawn shape lies from the pick point. PickCollector
 * gathers the resulting hits, either the topmost one or a bounded heap of the nearest, and finish
 * must run before the hits are read in order.
 */
#include "layer/LayerPick.h"

#include <algorithm>
#include <cmath>

#include "kit/MathUtil.h"

namespace veldkit {

// The status is kept by reference, so it must outlive the query.
PickQuery::PickQuery(const MapStatus& s, double px, double py, double r)
    : status(s), x(px), y(py), radius(r) {
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double v = 0;
            for (int k = 0; k < 4; ++k)
                v += double(s.projectionMatrix[k * 4 + row]) * double(s.viewMatrix[c * 4 + k]);
            m[c * 4 + row] = v;
        }
    // Without a screen size ray would divide by zero, so such a query counts as not invertible and
    // inv is never read.
    invertible = s.screenWidth > 0 && s.screenHeight > 0 && MathUtil::invertMatrix4(m, inv);
}

void PickQuery::clip(double rx, double ry, double rz, double out[4]) const {
    for (int row = 0; row < 4; ++row) out[row] = m[row] * rx + m[4 + row] * ry + m[8 + row] * rz + m[12 + row];
}

bool PickQuery::project(double wx, double wy, double wz, double& px, double& py) const {
    double c[4];
    // World y grows south while the view takes y up, hence the negated difference.
    clip(wx - status.center.x, -(wy - status.center.y), wz, c);
    // Written as a negation so that a NaN w is refused along with zero and negative ones.
    if (!(c[3] > 0)) return false;
    px = (c[0] / c[3] + 1.0) * 0.5 * double(status.screenWidth);
    py = (1.0 - c[1] / c[3]) * 0.5 * double(status.screenHeight);
    return std::isfinite(px) && std::isfinite(py);
}

bool PickQuery::ray(double px, double py, vec3& origin, vec3& direction) const {
    if (!invertible) return false;
    const double nx = 2.0 * px / double(status.screenWidth) - 1.0;
    const double ny = 1.0 - 2.0 * py / double(status.screenHeight);
    double p[2][3];
    for (int k = 0; k < 2; ++k) {
        // Depth -1 is the near plane and 1 the far plane. The direction is their difference, not
        // normalised, so t = 1 along the ray lands on the far plane.
        const double nz = k == 0 ? -1.0 : 1.0;
        double h[4];
        for (int row = 0; row < 4; ++row) h[row] = inv[row] * nx + inv[4 + row] * ny + inv[8 + row] * nz + inv[12 + row];
        if (h[3] == 0 || !std::isfinite(h[3])) return false;
        for (int i = 0; i < 3; ++i) p[k][i] = h[i] / h[3];
    }
    origin = {p[0][0], p[0][1], p[0][2]};
    direction = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    return std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z);
}

bool PickQuery::groundPoint(double px, double py, vec2& world) const {
    vec3 o, d;
    if (!ray(px, py, o, d) || d.z == 0) return false;
    // Solves o.z + t * d.z = 0: from height 100 with d.z = -200, t is 0.5. A negative t means the
    // plane lies behind the ray's origin.
    const double t = -o.z / d.z;
    if (!(t >= 0) || !std::isfinite(t)) return false;
    world = {status.center.x + o.x + d.x * t, status.center.y - (o.y + d.y * t)};
    return std::isfinite(world.x) && std::isfinite(world.y);
}

double PickQuery::unitsPerPixelAt(double px, double py) const {
    vec2 a, b;
    // Measures the ground between two points half a pixel to each side, so under a tilted camera
    // the scale follows the place picked.
    if (groundPoint(px - 0.5, py, a) && groundPoint(px + 0.5, py, b)) {
        const double d = std::hypot(b.x - a.x, b.y - a.y);
        if (d > 0 && std::isfinite(d)) return d;
    }
    return double(status.unitsPerPixel);
}

bool PickQuery::groundBox(double pad, MapRect& box) const {
    const double r = radius + pad;
    // Radius 5 and pad 3 around x = 100 give corners at 92 and 108. On a tilted map they form a
    // skewed quad, and the box returned is its bounding rectangle.
    const double cx[4] = {x - r, x + r, x + r, x - r}, cy[4] = {y - r, y - r, y + r, y + r};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int k = 0; k < 4; ++k) {
        vec2 w;
        if (!groundPoint(cx[k], cy[k], w)) return false;
        minX = std::min(minX, w.x);
        maxX = std::max(maxX, w.x);
        minY = std::min(minY, w.y);
        maxY = std::max(maxY, w.y);
    }
    box = MapRect{minX, minY, maxX - minX, maxY - minY};
    return true;
}

PickCollector::PickCollector(bool many) : nearestMany(many) { list.reserve(many ? kCapacity : 1); }

namespace {
// Nearer first; at the same distance what was drawn later lies on top.
bool before(const PickHit& a, const PickHit& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.layerRank != b.layerRank) return a.layerRank > b.layerRank;
    return a.order > b.order;
}
}  // namespace

void PickCollector::add(const PickHit& hit) {
    PickHit h = hit;
    h.layerRank = rank;
    if (!nearestMany) {
        // Only order is compared here, not layerRank, so hits of a lower layer must not be added
        // once a higher one has given a hit.
        if (list.empty())
            list.push_back(h);
        else if (h.order > list[0].order)
            list[0] = h;
        return;
    }
    if (list.size() < kCapacity) {
        list.push_back(h);
        std::push_heap(list.begin(), list.end(), before);
        return;
    }
    // The heap's front is the farthest kept.
    if (!before(h, list.front())) return;
    // Moves the farthest hit to the back, where the nearer one overwrites it; the list never grows
    // past its capacity.
    std::pop_heap(list.begin(), list.end(), before);
    list.back() = h;
    std::push_heap(list.begin(), list.end(), before);
}

void PickCollector::finish() {
    // Sorting ends the heap order: afterwards the front is the nearest hit, so neither add nor
    // farthestKept may be used any more.
    if (nearestMany) std::sort_heap(list.begin(), list.end(), before);
}

double distanceToSegment(double x, double y, const double a[2], const double b[2], double& t) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    t = len2 > 0 ? ((x - a[0]) * dx + (y - a[1]) * dy) / len2 : 0.0;
    // Clamping keeps the foot on the segment: for (0, 0) to (10, 0) and the point (12, 3), t drops
    // from 1.2 to 1 and the distance is hypot(2, 3), about 3.6.
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(x - (a[0] + t * dx), y - (a[1] + t * dy));
}

double distanceToTriangle(double x, double y, const double a[2], const double b[2], const double c[2]) {
    const auto edge = [x, y](const double* p, const double* q) {
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
    };
    const double e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
    // Both sign patterns count, because a triangle may wind either way once projected.
    if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) {
        // A triangle of no area covers no pixel.
        const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        if (area != 0) return 0.0;
    }
    double t;
    return std::min({distanceToSegment(x, y, a, b, t), distanceToSegment(x, y, b, c, t),
                     distanceToSegment(x, y, c, a, t)});
}

namespace {

// The two side vertices of a ribbon point in pixels; false behind the camera.
bool ribbonSides(const PickQuery& q, const vec3& p, const vec3& next, double halfWidth, double up[2],
                 double down[2]) {
    double a[4], b[4];
    q.clip(p.x, p.y, p.z, a);
    q.clip(next.x, next.y, next.z, b);
    if (!(a[3] > 0) || !(b[3] > 0)) return false;
    const double ax = a[0] / a[3], ay = a[1] / a[3], bx = b[0] / b[3], by = b[1] / b[3];
    // cross(b - a, (0, 0, 1)), normalised; a point that projects onto its next has no side.
    double vx = by - ay, vy = -(bx - ax);
    const double len = std::hypot(vx, vy);
    if (len > 0) {
        vx /= len;
        vy /= len;
    } else {
        vx = vy = 0;
    }
    // The offset is in device units, so a halfWidth of 0.01 on a 1000 by 500 screen is 5 pixels
    // across but 2.5 down.
    const double w = double(q.status.screenWidth), h = double(q.status.screenHeight);
    auto toPixel = [w, h](double nx, double ny, double out[2]) {
        out[0] = (nx + 1.0) * 0.5 * w;
        out[1] = (1.0 - ny) * 0.5 * h;
    };
    toPixel(ax + vx * halfWidth, ay + vy * halfWidth, up);
    toPixel(ax - vx * halfWidth, ay - vy * halfWidth, down);
    return true;
}

}  // namespace

RibbonHit pickRibbon(const PickQuery& q, const vec3* points, const vec3* nexts, size_t count, double halfWidth) {
    RibbonHit best;
    if (count < 2) return best;
    double up0[2], down0[2];
    bool have0 = ribbonSides(q, points[0], nexts[0], halfWidth, up0, down0);
    for (size_t k = 0; k + 1 < count; ++k) {
        double up1[2], down1[2];
        const bool have1 = ribbonSides(q, points[k + 1], nexts[k + 1], halfWidth, up1, down1);
        if (have0 && have1) {
            // The quad is split into two triangles that share the edge from down0 to up1.
            const double d = std::min(distanceToTriangle(q.x, q.y, up0, down0, up1),
                                      distanceToTriangle(q.x, q.y, down0, up1, down1));
            // At distance 0 a later segment replaces an earlier one, as it is drawn on top; at
            // other equal distances the earlier one stays.
            if (d <= q.radius && (!best.hit || d < best.distance || (d == 0 && best.distance == 0))) {
                double mid0[2] = {(up0[0] + down0[0]) * 0.5, (up0[1] + down0[1]) * 0.5};
                double mid1[2] = {(up1[0] + down1[0]) * 0.5, (up1[1] + down1[1]) * 0.5};
                double t;
                // Only t is wanted here: the place along the ribbon's centre line, not the
                // distance to it.
                distanceToSegment(q.x, q.y, mid0, mid1, t);
                best = {true, d, k, t};
            }
        }
        // Each point's sides serve two quads, so a point behind the camera drops the segments on
        // both sides of it.
        have0 = have1;
        std::copy(up1, up1 + 2, up0);
        std::copy(down1, down1 + 2, down0);
    }
    return best;
}

}  // namespace veldkit
