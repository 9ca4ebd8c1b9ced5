/*
 * Places an image of a given size on the world plane. The position is projected to a world point,
 * the image's size is scaled to world units, and the anchors, once cleaned, divide that extent
 * between the two sides of the point.
 */
#include "groundoverlay/GroundOverlayBounds.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"
#include "kit/Projection.h"

namespace orbmap {

namespace {

const char* kTag = "GroundOverlayParam";

// NaN is tested on its own because both range comparisons are false for it; it would pass through
// unchanged and make the edges NaN.
double anchorWithin(double anchor, const char* name) {
    if (std::isnan(anchor)) {
        LogUtil::d(kTag, "calculateBounds %s is not a number, 0.5 used", name);
        return 0.5;
    }
    if (anchor < 0 || anchor > 1) {
        const double kept = std::min(1.0, std::max(0.0, anchor));
        LogUtil::d(kTag, "calculateBounds %s:%f kept within 0..1 as %f", name, anchor, kept);
        return kept;
    }
    return anchor;
}

}  // namespace

veldkit::MapBounds groundOverlayBounds(double lat, double lng, double scaleLevel, double anchorX,
                                       double anchorY, double width, double height, float density) {
    // At scaleLevel 18 and density 2 the scale is 2^2 / 2 = 2, so an image 100 wide spans 200
    // world units; with anchorX 0.25, 50 of them lie on the minX side of the position and 150 on
    // the maxX side.
    const double scale = std::pow(2.0, 20.0 - scaleLevel) / double(density);
    LogUtil::d(kTag, "calculateBounds scale:%f width:%f height:%f anchorX:%f anchorY:%f density:%f", scale,
               width, height, anchorX, anchorY, double(density));
    const veldkit::vec2 p = veldkit::latLngToWorld(lat, lng);
    const double ax = anchorWithin(anchorX, "anchorX");
    const double ay = anchorWithin(anchorY, "anchorY");
    veldkit::MapBounds b;
    b.minX = p.x - ax * width * scale;
    b.maxX = p.x + (1.0 - ax) * width * scale;
    b.minY = p.y - ay * height * scale;
    b.maxY = p.y + (1.0 - ay) * height * scale;
    return b;
}

}  // namespace orbmap
