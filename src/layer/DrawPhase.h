// The draw phase an overlay's script "level" option chooses.
#pragma once

#include <cstdint>

#include "engine/MapEngine.h"

namespace veldkit {

// 0 draws after the land, 1 after the coastlines and 2 in `third`: the top of the frame for
// most overlays, after the graticule for ground overlays. Any other value, negative ones
// included, draws after the coastlines.
constexpr MapDrawCallBackType drawPhaseForLevel(int32_t level, MapDrawCallBackType third = MAP_DRAW_TOP) {
    switch (level) {
        case 0:
            return MAP_DRAW_AFTER_LAND;
        case 1:
            return MAP_DRAW_AFTER_COASTLINE;
        case 2:
            return third;
        default:
            return MAP_DRAW_AFTER_COASTLINE;
    }
}

}  // namespace veldkit
