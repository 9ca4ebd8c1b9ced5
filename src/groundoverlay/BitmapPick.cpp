// Picking of a ground image: the map-plane point under the pick point, as a pixel of the image
// that covers its bounds.
#include <algorithm>
#include <cmath>

#include "groundoverlay/BitmapLayer.h"
#include "layer/LayerPick.h"

namespace veldkit {

bool BitmapLayer::pick(const PickQuery& query, PickCollector& out) {
    if (!bitmap || tiles.empty() || !(alpha > 0.0f)) return false;
    const double w = double(bitmap->getWidth()), h = double(bitmap->getHeight());
    const double spanX = std::fabs(bounds.maxX - bounds.minX), spanY = std::fabs(bounds.maxY - bounds.minY);
    if (!(w > 0) || !(h > 0) || !(spanX > 0) || !(spanY > 0)) return false;
    vec2 g;
    if (!query.groundPoint(query.x, query.y, g)) return false;
    // The tiles extend from minX and minY whatever the order of the bounds.
    const double u = (g.x - bounds.minX) / spanX, v = (g.y - bounds.minY) / spanY;
    double distance = 0;
    if (u < 0 || u >= 1 || v < 0 || v >= 1) {
        if (!out.many()) return false;
        const double dx = std::max({-u, u - 1, 0.0}) * spanX, dy = std::max({-v, v - 1, 0.0}) * spanY;
        distance = std::hypot(dx, dy) / query.unitsPerPixelAt(query.x, query.y);
        if (distance > query.radius) return false;
    }
    PickHit hit;
    hit.layer = this;
    hit.kind = PickKind::Ground;
    hit.distance = distance;
    hit.world = g;
    hit.column = int32_t(std::min(std::max(std::floor(u * w), 0.0), w - 1));
    hit.row = int32_t(std::min(std::max(std::floor(v * h), 0.0), h - 1));
    out.add(hit);
    return true;
}

}  // namespace veldkit
