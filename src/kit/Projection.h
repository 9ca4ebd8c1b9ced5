// Geographic <-> world conversion of the engine's 2^28-unit Web Mercator plane.
#pragma once

#include "kit/VisTypes.h"

namespace veldkit {

constexpr double kWorldSize = 268435456.0;     // 2^28
constexpr double kWorldK = 42722829.72352698;  // 2^28 / (2*pi)

// Longitude clamped to [-180, 180], latitude to [-85.05, 85.05]; NaN becomes the lower bound.
vec2 latLngToWorld(double lat, double lng);

struct LatLng {
    double latitude = 0, longitude = 0;
};

// Inverse of latLngToWorld.
LatLng CoordinateForMapPoint(vec2 point);

}  // namespace veldkit
