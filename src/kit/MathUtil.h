// Circular arcs through two world points, and lifting arc points out of the map plane.
#pragma once

#include <vector>

#include "kit/VisTypes.h"

namespace veldkit {

class MathUtil {
  public:
    // theta: angle in degrees between the chord S-E and the arc's tangent at its ends (half
    // the central angle; above 180 it counts as 360 - theta for the radius). Writes the centre
    // (unless theta is NaN or center is null) and returns the radius.
    static double calculateCircleCenterAndRadiusWithTangentAngle(double theta, vec2 start, vec2 end,
                                                                 vec2* center);
    // Points of the circle (centre, radius) every 2 degrees from start, kept when they lie
    // strictly on the negative-angle side of start -> end (the positive side with reverse).
    static std::vector<vec2> generateArcPointWithCenter(vec2 center, vec2 start, vec2 end, double radius,
                                                        bool reverse);
    // (C - B) x (P - B): positive on the positive-angle side of B -> C, 0 on the line.
    static double isPointInLineSide(vec2 B, vec2 C, vec2 P);
    // Foot of the perpendicular from P on the line A-B, with P's distance from the line as z.
    static vec3 calculate3DCoordinate(vec2 A, vec2 B, vec2 P);
    // General 4x4 inverse by cofactors of a column-major float matrix, computed in double;
    // false (out untouched) when the matrix has no inverse.
    static bool invertMatrix4(const float* m, float* out);
    static bool invertMatrix4(const double* m, double* out);
};

}  // namespace veldkit
