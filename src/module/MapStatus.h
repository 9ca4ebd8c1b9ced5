// The per-callback record of camera, screen and lights that every layer draws from.
#pragma once

#include <cstdint>

#include "engine/MapEngine.h"
#include "kit/VisTypes.h"

namespace veldkit {

struct LightColor {
    float r = 1, g = 1, b = 1;
};

struct LightDirection {
    float x = 1, y = 0, z = 0;
};

enum LightType : int32_t {
    LIGHT_DIRECTIONAL = 0,
    LIGHT_SPOT = 1,
};

class MapStatusListener {
  public:
    virtual vec2 mapPointForPixel(double x, double y) = 0;
    virtual vec2 pixelForMapPoint(double x, double y) = 0;

  protected:
    // Protected and not virtual: nobody can delete a listener through this interface, so its
    // lifetime stays with whoever made it.
    ~MapStatusListener() = default;
};

struct MapStatus {
    // Borrowed: drawFrame points it at an object on its own stack, so a layer must not keep it
    // past the draw.
    MapStatusListener* listener = nullptr;
    float scaleLevel = 0;
    float rotate = 0;
    float skew = 0;
    vec2 center;
    vec2 topRight;
    vec2 topLeft;
    vec2 bottomRight;
    vec2 bottomLeft;
    MapBounds bounds;
    int32_t intScaleLevel = 0;
    MapDrawCallBackType callbackType = MapDrawCallBackType(0);
    float unitsPerPixel = 0;
    // Column-major. The last column already includes the map centre, so positions go in relative
    // to center, with y up.
    float viewMatrix[16] = {};
    float projectionMatrix[16] = {};
    int64_t screenWidth = 0;
    int64_t screenHeight = 0;
    double lastUpdateTime = 0;
    float ambientIntensity = 0;
    float lightIntensity = 2.5f;
    LightType lightType = LIGHT_DIRECTIONAL;
    LightColor ambientColor;
    LightColor lightColor;
    LightDirection lightDirection;
};

}  // namespace veldkit
