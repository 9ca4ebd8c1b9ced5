// What a ground overlay is made of, as the script's options object gives it.
#pragma once

#include <cstdint>

#include "groundoverlay/BitmapContext.h"
#include "kit/VisTypes.h"
#include "layer/LayerOptions.h"

namespace orbmap {

// A position with a scale that could not be made into bounds for want of an image size (an
// update without an icon); the controller sizes it by the image the overlay already shows.
struct GroundOverlayPosition {
    bool pending = false;
    double lat = 0, lng = 0, scaleLevel = 0, anchorX = 0.5, anchorY = 0.5;
    float density = 1.0f;
};

struct GroundOverlayOptions {
    // Owned by the GroundOverlayParam that produced the record; null without a usable image.
    veldkit::BitmapContext* bitmap = nullptr;
    // minX west, minY north, maxX east, maxY south; all zero when no bounds could be made.
    veldkit::MapBounds bounds;
    bool visible = true;
    float alpha = 1.0f;
    int32_t zIndex = 0;
    int32_t level = 8;  // draw phase: 4, 8 or 10
    GroundOverlayPosition position;

    // No zoom range of its own: the layer's 3..22.
    veldkit::LayerOptions layerOptions() const {
        veldkit::LayerOptions o;
        o.visible = visible;
        o.level = level;
        o.zIndex = zIndex;
        o.opacity = alpha;
        return o;
    }
};

}  // namespace orbmap
