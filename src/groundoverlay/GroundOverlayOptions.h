// What a ground overlay is made of, as the script's options object gives it.
#pragma once

#include <cstdint>

#include "groundoverlay/BitmapContext.h"
#include "kit/VisTypes.h"

namespace orbmap {

struct GroundOverlayOptions {
    // Owned by the GroundOverlayParam that produced the record; null without a usable image.
    veldkit::BitmapContext* bitmap = nullptr;
    // minX west, minY north, maxX east, maxY south; all zero when no bounds could be made.
    veldkit::MapBounds bounds;
    bool visible = true;
    float alpha = 1.0f;
    int32_t zIndex = 0;
    int32_t level = 8;  // draw phase: 4, 8 or 10
};

}  // namespace orbmap
