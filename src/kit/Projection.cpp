/*
 * Converts by the spherical Mercator formulas, with y growing southward: latitude 0, longitude 0
 * lands on (2^27, 2^27), the middle of the plane.
 */
#include "kit/Projection.h"

#include <cmath>

namespace veldkit {

namespace {
constexpr double kPi = 3.14159265358979323846;

double clampOrLow(double v, double lo, double hi) {
    if (std::isnan(v) || v < lo) return lo;
    return v > hi ? hi : v;
}
}  // namespace

vec2 latLngToWorld(double lat, double lng) {
    lng = clampOrLow(lng, -180.0, 180.0);
    // The limit keeps sin(phi) away from 1 and -1, where the logarithm below would be infinite.
    lat = clampOrLow(lat, -85.05, 85.05);
    const double lam = lng * kPi / 180.0, phi = lat * kPi / 180.0;
    const double s = std::sin(phi);
    return {(lam + kPi) * kWorldK, (kPi - 0.5 * std::log((1 + s) / (1 - s))) * kWorldK};
}

LatLng CoordinateForMapPoint(vec2 point) {
    LatLng out;
    out.longitude = (point.x / kWorldK - kPi) * 180.0 / kPi;
    out.latitude = (2.0 * std::atan(std::exp(kPi - point.y / kWorldK)) - kPi / 2.0) * 180.0 / kPi;
    return out;
}

}  // namespace veldkit
