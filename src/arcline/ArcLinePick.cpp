// Picking of arcs from their geometry: each arc's ribbon projected as the line pass draws it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "arcline/ArcLineLayer.h"
#include "layer/LayerPick.h"

namespace veldkit {

bool ArcLineLayer::pick(const PickQuery& query, PickCollector& out) {
    if (!manager || vertexCount == 0) return false;
    const MapStatus& status = query.status;
    const double halfWidth = double(manager->getLineWidth() / float(manager->getScreenWidth())) * 0.5;
    const std::vector<SingleArcLineNode*>& arcs = manager->getNodes();
    // Flat arcs whose box lies off the pick's reach on the map are not built at all. The reach
    // takes the ribbon's half width in pixels and a few more.
    std::vector<const ArcExtent*> boxes;
    MapRect reach;
    const double pad = halfWidth * 0.5 * double(std::max(query.screenWidth(), query.screenHeight())) + 4;
    if (!manager->isDraw3D() && query.groundBox(pad, reach)) {
        boxes.assign(arcs.size(), nullptr);
        const ArcRibbonLayout& layout = whole.layout;
        for (size_t a = 0; a < layout.source.size() && a < layout.extents.size(); ++a)
            boxes[layout.source[a]] = &layout.extents[a];
    }
    std::vector<ArcPoint> points;
    std::vector<vec3> here, next;
    bool any = false;
    for (size_t i = 0; i < arcs.size(); ++i) {
        if (!boxes.empty()) {
            // Not drawn, or drawn away from the pick.
            const ArcExtent* b = boxes[i];
            if (!b || b->max.x < reach.x || b->min.x > reach.x + reach.width || b->max.y < reach.y ||
                b->min.y > reach.y + reach.height)
                continue;
        }
        if (!arcs[i] || !manager->buildArcPoints(*arcs[i], points, nullptr, drawnPixel(i))) continue;
        here.resize(points.size());
        next.resize(points.size());
        for (size_t k = 0; k < points.size(); ++k) {
            const ArcPoint& p = points[k];
            here[k] = {p.position.x - status.center.x, -(p.position.y - status.center.y), p.position.z};
            next[k] = {p.next.x - status.center.x, -(p.next.y - status.center.y), p.next.z};
        }
        const RibbonHit r = pickRibbon(query, here.data(), next.data(), here.size(), halfWidth);
        if (!r.hit) continue;
        PickHit hit;
        hit.layer = this;
        hit.kind = PickKind::ArcLine;
        hit.distance = r.distance;
        hit.index = int64_t(i);
        hit.along = (double(r.segment) + r.t) / double(points.size() - 1);
        hit.order = int64_t(i);
        out.add(hit);
        any = true;
    }
    return any;
}

}  // namespace veldkit
