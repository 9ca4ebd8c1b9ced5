// Camera of one map: the matrices handed to render callbacks and the screen/world
// conversions agree because both come from here.
#pragma once

#include <cstdint>

namespace mapengine {

constexpr double kWorldSize = 268435456.0;    // 2^28
constexpr double kFovY = 0.6435011087932844;  // 36.87 degrees: camera 1.5 screen heights away
// The map plane is drawn out to this many times the camera's distance to the screen centre;
// beyond it (and above the horizon) the engine shows sky.
constexpr double kSightFactor = 1.5;
constexpr double kMaxTilt = 70.0;

struct Camera {
    int width = 800, height = 600;
    double density = 1.0;
    double centerX = kWorldSize / 2, centerY = kWorldSize / 2;
    double zoom = 3.0, rotate = 0.0, tilt = 0.0;

    double unitsPerPixel() const;
    double distance() const;  // camera to screen centre, world units
    // Column-major; view works on (x, -y, z) world units and includes the centre translation.
    void viewMatrix(double out[16]) const;
    void projectionMatrix(double out[16]) const;
    void worldToScreen(double x, double y, double* sx, double* sy) const;
    void screenToWorld(double sx, double sy, double* x, double* y) const;
    double sightHeight() const;
};

void latLngToWorldPoint(double lat, double lng, double* x, double* y);
void worldPointToLatLng(double x, double y, double* lat, double* lng);

// 4x4 column-major helpers.
void mat4Multiply(const double a[16], const double b[16], double out[16]);
bool mat4Invert(const double m[16], double out[16]);

}  // namespace mapengine
