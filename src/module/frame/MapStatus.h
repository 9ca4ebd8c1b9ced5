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
    // False once the map drawn into is gone (script called from the frame destroyed it).
    virtual bool targetAlive() { return true; }

  protected:
    ~MapStatusListener() = default;
};

// World units: the world is 2^28 units square, x east, y south. Screen pixels: origin at the
// top-left corner, y down.
struct MapStatus {
    MapStatusListener* listener = nullptr;
    float scaleLevel = 0;  // zoom level; one pixel is 2^(20 - zoom) / density world units
    float rotate = 0;      // degrees clockwise
    float skew = 0;        // tilt, degrees from straight down
    vec2 center;           // world units: the map point at the screen centre
    // World units: the map points seen at the screen's corners, the top two on the sight line
    // (the top edge of the visible map plane under a tilt).
    vec2 topRight;
    vec2 topLeft;
    vec2 bottomRight;
    vec2 bottomLeft;
    MapBounds bounds;  // world units: the box around the four corner points
    int32_t intScaleLevel = 0;
    MapDrawCallBackType callbackType = MapDrawCallBackType(0);
    float unitsPerPixel = 0;  // world units per screen pixel
    // Column-major. The view matrix takes centre-relative world units with y negated,
    // (x - center.x, -(y - center.y), z), so that float vertex data stays exact far from 0.
    float viewMatrix[16] = {};
    float projectionMatrix[16] = {};
    int64_t screenWidth = 0;  // pixels
    int64_t screenHeight = 0;
    double lastUpdateTime = 0;  // the engine's clock at its last camera or content change
    float ambientIntensity = 0;
    float lightIntensity = 2.5f;
    LightType lightType = LIGHT_DIRECTIONAL;
    LightColor ambientColor;
    LightColor lightColor;
    LightDirection lightDirection;
};

}  // namespace veldkit
