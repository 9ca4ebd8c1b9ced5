// Picking of scatter marks from their geometry: the marks a frame drew are the quad tree's
// points in view, drawn in the tree's search order, each a disc (dots, circles), a diamond
// (heat) or a rectangle (bitmaps) of the radius the options give.
#include <algorithm>
#include <cmath>

#include "layer/LayerPick.h"
#include "scatter/ScatterPlotLayer.h"

namespace veldkit {

namespace {

struct MarkSearch {
    const PickQuery* query;
    PickCollector* out;
    Layer* layer;
    const ScatterPlotManager* manager;
    ScatterPlotType type;
    bool raised;      // marks stand up facing the screen, radius in pixels
    vec2 ground;      // the map-plane point under the pick point
    double localUpp;  // world units per pixel there
    double upp;       // the frame's world units per pixel, which marks are sized by
    double radius;    // dot and heat: world units (pixels when raised)
    double elevation; // raised: world units above the plane
    double halfWidth = 0, halfHeight = 0;  // bitmaps, pixels
    double minR = 0, maxR = 0, stroke = 0, minI = 0, maxI = 0, progress = 1;  // circles
    size_t imageCount = 0;
    int64_t order = 0;
    bool any = false;
};

double circleRadius(const MarkSearch& s, const ScatterPlotNode& p) {
    const double span = s.maxI - s.minI;
    double ratio = span != 0 ? (p.intensity() - s.minI) / span : 0.0;
    ratio = std::isnan(ratio) ? 0.0 : std::min(1.0, std::max(0.0, ratio));
    return (ratio * (s.maxR - s.minR) + s.minR) * s.progress + s.stroke * 0.5;
}

// From the mark's point to the pick point (dx, dy), to the mark's outline, negative inside.
// Flat marks measure in world units (scale: world units per pixel), raised ones in pixels
// (scale 1).
double reach(const MarkSearch& s, const ScatterPlotNode& p, double dx, double dy, double scale) {
    switch (s.type) {
        case kScatterPlotType_Heat:
            return (std::fabs(dx) + std::fabs(dy) - s.radius) * M_SQRT1_2;
        case kScatterPlotType_Bitmap: {
            const double ox = std::fabs(dx) - s.halfWidth * scale, oy = std::fabs(dy) - s.halfHeight * scale;
            return ox > 0 || oy > 0 ? std::hypot(std::max(ox, 0.0), std::max(oy, 0.0)) : std::max(ox, oy);
        }
        case kScatterPlotType_Circle:
            return std::hypot(dx, dy) - circleRadius(s, p) * scale;
        default:
            return std::hypot(dx, dy) - s.radius;
    }
}

bool drawnType(const MarkSearch& s, const ScatterPlotNode& p) {
    if (s.type == kScatterPlotType_Dot) return p.type() >= 0 && p.type() < ScatterPlotManager::kMaxColors;
    if (s.type == kScatterPlotType_Bitmap)
        return p.type() >= 0 && size_t(p.type()) < s.imageCount && s.manager->getBitmaps()[size_t(p.type())];
    return true;
}

void visitMark(const QuadTreeItem* item, void* context) {
    MarkSearch& s = *static_cast<MarkSearch*>(context);
    const ScatterPlotNode& p = *static_cast<const ScatterPlotNode*>(item);
    const int64_t order = ++s.order;
    if (!drawnType(s, p)) return;
    double distance;
    int64_t rank = order;
    if (s.raised) {
        double px, py;
        if (!s.query->project(p.coordinate.x, p.coordinate.y, s.elevation, px, py)) return;
        distance = reach(s, p, s.query->x - px, s.query->y - py, 1.0);
        // The depth test keeps the nearest mark: the one lower on the screen is nearer the camera.
        rank = int64_t(py * 1024.0);
    } else {
        distance = reach(s, p, s.ground.x - p.coordinate.x, s.ground.y - p.coordinate.y, s.upp) / s.localUpp;
    }
    if (distance > s.query->radius || distance > s.out->farthestKept()) return;
    PickHit hit;
    hit.layer = s.layer;
    hit.kind = PickKind::Scatter;
    hit.distance = std::max(distance, 0.0);
    hit.index = p.position;
    hit.world = p.coordinate;
    hit.value = p.intensity();
    hit.order = rank;
    s.out->add(hit);
    s.any = true;
}

}  // namespace

bool ScatterPlotLayer::pick(const PickQuery& query, PickCollector& out) {
    if (!manager || !manager->getCreationData() || !manager->getCreationData()->quadTree) return false;
    const ScatterPlotType type = manager->getType();
    if (type < kScatterPlotType_Dot || type > kScatterPlotType_Heat) return false;
    const MapStatus& status = query.status;
    MarkSearch s{};
    s.query = &query;
    s.out = &out;
    s.layer = this;
    s.manager = manager;
    s.type = type;
    s.upp = double(status.unitsPerPixel);
    s.raised = manager->isDraw3D() && type != kScatterPlotType_Heat;
    double scale = 1.0;
    if (type == kScatterPlotType_Dot && manager->isAnimate()) scale = getPulseFrame() / 10.0 + 1.0;
    // What the last frame drew at no opacity was not drawn.
    const float shown = type == kScatterPlotType_Dot ? scatterOpacity(*manager, float(1.0 - scale / 6.0)) : scatterOpacity(*manager, 1.0f);
    if (!(shown > 0.0f)) return false;

    double reach = 0;  // pixels a mark reaches from its point
    switch (type) {
        case kScatterPlotType_Bitmap:
            s.imageCount = manager->getBitmaps().size();
            s.halfWidth = manager->getBitmapWidth() * 0.5;
            s.halfHeight = manager->getBitmapHeight() * 0.5;
            reach = std::max(manager->getBitmapWidth(), manager->getBitmapHeight());
            s.elevation = s.upp * s.halfHeight;
            break;
        case kScatterPlotType_Circle:
            s.minR = manager->getMinRadius();
            s.maxR = manager->getMaxRadius();
            s.stroke = manager->getStrokeWidth();
            s.minI = manager->getMinIntensity();
            s.maxI = manager->getMaxIntensity();
            s.progress = manager->getCircleProgress();
            reach = std::max(s.minR, s.maxR) + s.stroke * 0.5;
            s.radius = reach;
            s.elevation = s.maxR * s.upp;
            break;
        default:
            reach = manager->getRadius(float(scale));
            s.radius = s.raised ? reach : reach * s.upp;
            s.elevation = manager->getRadius(1.0f) * s.upp;
            break;
    }
    MapRect box;
    if (s.raised) {
        // A raised mark sits at most its elevation's worth of pixels off its point.
        if (!query.groundBox(2 * reach + 2, box)) return false;
    } else {
        if (!query.groundPoint(query.x, query.y, s.ground)) return false;
        s.localUpp = query.unitsPerPixelAt(query.x, query.y);
        if (!query.groundBox(0, box)) return false;
        const double pad = reach * s.upp;
        box = MapRect{box.x - pad, box.y - pad, box.width + 2 * pad, box.height + 2 * pad};
    }
    manager->getCreationData()->quadTree->visit(box, visitMark, &s);
    return s.any;
}

}  // namespace veldkit
