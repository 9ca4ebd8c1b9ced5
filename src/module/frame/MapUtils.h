#pragma once

#include "kit/VisTypes.h"

namespace orbmap {

class MapUtils {
  public:
    // Lowers min and raises max per coordinate over the points.
    static void GetRectBoundingBox(veldkit::vec2& min, veldkit::vec2& max, const veldkit::vec2* points,
                                   int count) {
        if (!points || count < 1) return;
        for (int i = 0; i < count; ++i) {
            const veldkit::vec2& p = points[i];
            if (min.x > p.x) min.x = p.x;
            if (min.y > p.y) min.y = p.y;
            if (max.x < p.x) max.x = p.x;
            if (max.y < p.y) max.y = p.y;
        }
    }
};

}  // namespace orbmap
