// The frame's record as the context builds it for a layer, for benchmarks that drive a layer
// without the context: the camera's matrices with a centre-relative view matrix.
#pragma once

#include <cstdint>

#include "host_api.h"
#include "module/frame/MapStatus.h"

namespace vzbench {

inline veldkit::MapStatus statusOf(int64_t map, int width, int height) {
    mapengine::Matrices m;
    mapengine::getMatrices(map, &m);
    const mapengine::CameraState cam = mapengine::getCamera(map);
    veldkit::MapStatus s;
    for (int i = 0; i < 16; ++i) s.projectionMatrix[i] = m.projection[i];
    for (int i = 0; i < 12; ++i) s.viewMatrix[i] = float(m.view[i]);
    for (int i = 0; i < 4; ++i)
        s.viewMatrix[12 + i] = float(m.view[i] * cam.centerX - m.view[4 + i] * cam.centerY + m.view[12 + i]);
    s.center = {cam.centerX, cam.centerY};
    s.screenWidth = width;
    s.screenHeight = height;
    s.unitsPerPixel = m.unitsPerPixel;
    s.intScaleLevel = int32_t(cam.zoom);
    return s;
}

}  // namespace vzbench
