// Picking of aggregation cells from their geometry: flat cells are polygons on the map plane,
// columns are prisms the sight ray of the pixel enters, the nearest entry winning as the
// depth test has it.
#include <algorithm>
#include <cmath>

#include "aggregation/AggregationLayer.h"
#include "layer/LayerPick.h"

namespace veldkit {

namespace {

struct CellSearch {
    const PickQuery* query;
    const AggregationBin* bin;
    const MapStatus* status;
    float corners[6][2];  // offsets from the centre, as the template holds them
    int n = 0;
    bool columns = false;
    vec3 origin, direction;  // the sight ray, centre-relative with y up
    vec2 ground;             // the map-plane point under the pick point
    bool hasGround = false;
    double localUpp = 1;
    double heightScale = 0;  // world height per unit of instance height, and its floor
    double heightFloor = 0;
};

// Corner k of a cell relative to the frame's centre, y up, as the vertex shader makes it.
void cornerOf(const CellSearch& s, const AggregationUnit& u, int k, double& x, double& y) {
    const vec2 m = u.getCenter();
    const float ix = float(m.x - s.status->center.x), iy = float(m.y - s.status->center.y);
    x = double(ix + s.corners[k][0]);
    y = -double(iy + s.corners[k][1]);
}

// Ray parameter where the ray enters the column, or a negative value when it misses.
double enterColumn(const CellSearch& s, const AggregationUnit& u, double top) {
    double tIn = -INFINITY, tOut = INFINITY;
    const vec3& o = s.origin;
    const vec3& d = s.direction;
    auto clipBy = [&](double nx, double ny, double nz, double px, double py, double pz) {
        // Inside: n · (x - p) <= 0.
        const double denom = nx * d.x + ny * d.y + nz * d.z;
        const double dist = nx * (o.x - px) + ny * (o.y - py) + nz * (o.z - pz);
        if (denom == 0) return dist <= 0;
        const double t = -dist / denom;
        if (denom < 0)
            tIn = std::max(tIn, t);
        else
            tOut = std::min(tOut, t);
        return tIn <= tOut;
    };
    const double lo = std::min(0.0, top), hi = std::max(0.0, top);
    if (!clipBy(0, 0, -1, 0, 0, lo) || !clipBy(0, 0, 1, 0, 0, hi)) return -1;
    double cx = 0, cy = 0;
    for (int k = 0; k < s.n; ++k) {
        double x, y;
        cornerOf(s, u, k, x, y);
        cx += x / s.n;
        cy += y / s.n;
    }
    for (int k = 0; k < s.n; ++k) {
        double ax, ay, bx, by;
        cornerOf(s, u, k, ax, ay);
        cornerOf(s, u, (k + 1) % s.n, bx, by);
        double nx = by - ay, ny = -(bx - ax);
        if (nx * (cx - ax) + ny * (cy - ay) > 0) {
            nx = -nx;
            ny = -ny;
        }
        if (!clipBy(nx, ny, 0, ax, ay, 0)) return -1;
    }
    return tOut >= 0 ? std::max(tIn, 0.0) : -1;
}

// World units from the ground point to the flat cell, 0 inside.
double flatDistance(const CellSearch& s, const AggregationUnit& u) {
    const double gx = s.ground.x - s.status->center.x, gy = -(s.ground.y - s.status->center.y);
    double best = INFINITY;
    bool inside = true;
    double sign = 0;
    for (int k = 0; k < s.n; ++k) {
        double a[2], b[2];
        cornerOf(s, u, k, a[0], a[1]);
        cornerOf(s, u, (k + 1) % s.n, b[0], b[1]);
        const double e = (b[0] - a[0]) * (gy - a[1]) - (b[1] - a[1]) * (gx - a[0]);
        if (e != 0) {
            if (sign == 0) sign = e > 0 ? 1 : -1;
            if ((e > 0 ? 1 : -1) != sign) inside = false;
        }
        double t;
        best = std::min(best, distanceToSegment(gx, gy, a, b, t));
    }
    return inside ? 0.0 : best;
}

}  // namespace

bool AggregationLayer::pick(const PickQuery& query, PickCollector& out) {
    if (!bin || bin->getUnitCount() == 0) return false;
    const MapStatus& status = query.status;
    CellSearch s;
    s.query = &query;
    s.bin = bin;
    s.status = &status;
    s.columns = bin->getDraw3D();
    const AggregationUnit* first = bin->getUnits().front().second;
    if (!first) return false;
    const std::vector<vec2> offsets = first->getUnitOffset();
    s.n = int(std::min<size_t>(offsets.size(), 6));
    if (s.n < 3) return false;
    for (int k = 0; k < s.n; ++k) {
        s.corners[k][0] = float(offsets[size_t(k)].x);
        s.corners[k][1] = float(offsets[size_t(k)].y);
    }
    const double radius = bin->getRadius();
    const double corner = radius / std::cos(M_PI / s.n);
    s.heightScale = (bin->getMaxHeight() - bin->getMinHeight()) / 50.0 * radius;
    s.heightFloor = bin->getMinHeight() / 50.0 * radius;
    const double factor = bin->heightFactor();
    s.hasGround = query.groundPoint(query.x, query.y, s.ground);
    s.localUpp = query.unitsPerPixelAt(query.x, query.y);

    // World box of the cells that can show at the point: around the ground point, and for
    // columns back along the ray as far as the tallest column reaches.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    auto extend = [&](double x, double y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    MapRect box;
    if (query.groundBox(0, box)) {
        extend(box.x, box.y);
        extend(box.x + box.width, box.y + box.height);
    }
    if (s.columns) {
        if (!query.ray(query.x, query.y, s.origin, s.direction)) return false;
        const double tallest = std::fabs(s.heightScale) + std::fabs(s.heightFloor);
        for (double z : {0.0, tallest, -tallest}) {
            if (s.direction.z == 0) break;
            const double t = (z - s.origin.z) / s.direction.z;
            if (!(t >= 0) || !std::isfinite(t)) continue;
            extend(status.center.x + s.origin.x + s.direction.x * t, status.center.y - (s.origin.y + s.direction.y * t));
        }
    } else if (!s.hasGround) {
        return false;
    }
    if (!(minX <= maxX)) return false;
    const double pad = corner + query.radius * s.localUpp;
    const double mn[2] = {minX - pad, minY - pad}, mx[2] = {maxX + pad, maxY + pad};

    const AggregationBin::ViewQuad view(&status);
    int64_t order = 0;
    bool any = false;
    double nearestEntry = INFINITY;
    bin->getUnitTree().search(mn, mx, [&](AggregationUnit* u) {
        ++order;
        if (!u || !view.drawn(u->getBounds())) return true;
        const double ratio = bin->heightRatio(u->getIntensity());
        double distance;
        int64_t rank = order;
        if (s.columns) {
            const double top = double(float(factor * ratio)) * s.heightScale + s.heightFloor;
            const double t = enterColumn(s, *u, top);
            if (t >= 0) {
                distance = 0;
                if (!out.many() && t >= nearestEntry) return true;
                nearestEntry = t;
                // Nearer entries rank higher, as the depth test keeps them.
                rank = int64_t(1) << 62;
                rank -= int64_t(std::min(t, 1.0) * double(int64_t(1) << 60));
            } else if (out.many() && s.hasGround) {
                distance = flatDistance(s, *u) / s.localUpp;
                if (distance == 0) distance = 0.5;
            } else {
                return true;
            }
        } else {
            // The corners' circle first: most candidates of a wide pick lie beyond what it keeps.
            const vec2 m = u->getCenter();
            const double bound = (std::hypot(s.ground.x - m.x, s.ground.y - m.y) - corner) / s.localUpp;
            if (bound > query.radius || bound > out.farthestKept()) return true;
            distance = flatDistance(s, *u) / s.localUpp;
        }
        if (distance > query.radius) return true;
        PickHit hit;
        hit.layer = this;
        hit.kind = PickKind::Aggregation;
        hit.distance = distance;
        hit.column = u->getID().column;
        hit.row = u->getID().row;
        hit.world = u->getCenter();
        hit.count = int64_t(u->pointCount());
        hit.value = u->getIntensity();
        hit.colorClass = bin->colorClass(ratio);
        hit.order = rank;
        out.add(hit);
        any = true;
        return true;
    });
    return any;
}

}  // namespace veldkit
