#include "kit/MathUtil.h"

#include <cmath>

namespace veldkit {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(double theta, vec2 s, vec2 e, vec2* center) {
    const double folded = theta > 180 ? 360 - theta : theta;
    const double c = std::sqrt((s.x - e.x) * (s.x - e.x) + (s.y - e.y) * (s.y - e.y));
    const double r = (c / 2) / std::sin(folded * kPi / 180);
    const double k = std::sqrt(r * r / (c * c) - 0.25);
    const vec2 n{s.y - e.y, e.x - s.x};
    const vec2 m{(s.x + e.x) / 2, (s.y + e.y) / 2};
    if (center) {
        // The side follows theta itself, so 300 gives the same circle as 120.
        if (theta <= 90)
            *center = {m.x + k * n.x, m.y + k * n.y};
        else if (theta > 90)
            *center = {m.x - k * n.x, m.y - k * n.y};
    }
    return r;
}

std::vector<vec2> MathUtil::generateArcPointWithCenter(vec2 o, vec2 s, vec2 e, double r, bool reverse) {
    std::vector<vec2> points;
    // Samples that land on S or E sit on the chord's line up to rounding, which is relative
    // to world-sized coordinates; within this band a sample counts as on the line.
    const double chord = std::hypot(e.x - s.x, e.y - s.y);
    const double band = 1e-12 * chord * (std::fabs(r) + std::fabs(o.x) + std::fabs(o.y));
    const double alpha = std::atan((s.y - o.y) / (s.x - o.x)) * 180 / kPi;
    // atan folds the direction into (-90, 90); a start left of the centre is the opposite way.
    bool flip = reverse != (s.x < o.x);
    double previousSlope = 0;
    for (int i = 0; i < 180; ++i) {
        const double step = static_cast<float>(2 * i);
        const double phi = reverse ? alpha - step : alpha + step;
        const double t = std::tan(phi * kPi / 180);
        // A change of sign through a steep slope means the sweep crossed 90 or 270 degrees.
        if (previousSlope != 0 && previousSlope * t < 0 && std::fabs(t) > 1) flip = !flip;
        previousSlope = t;
        double dx = r / std::sqrt(1 + t * t), dy = t * dx;
        if (flip) dx = -dx, dy = -dy;
        if (reverse) dx = -dx, dy = -dy;
        const vec2 p{o.x + dx, o.y + dy};
        const double side = isPointInLineSide(s, e, p);
        if (reverse ? side > band : side < -band) points.push_back(p);
    }
    return points;
}

double MathUtil::isPointInLineSide(vec2 B, vec2 C, vec2 P) {
    // The expanded form (C.x - B.x) * P.y + (B.y - C.y) * P.x + B.x * C.y - C.x * B.y cancels
    // products of world-sized coordinates; differences first keep short chords exact.
    return (C.x - B.x) * (P.y - B.y) - (C.y - B.y) * (P.x - B.x);
}

vec3 MathUtil::calculate3DCoordinate(vec2 A, vec2 B, vec2 P) {
    // Relative to A: the line's implicit form multiplies coordinates near 2^28 together, and
    // the cancellation of those 1e16-sized products costs several world units of height.
    const double dx = B.x - A.x, dy = B.y - A.y;
    const double px = P.x - A.x, py = P.y - A.y;
    const double norm2 = dx * dx + dy * dy;
    const double t = (px * dx + py * dy) / norm2;
    vec3 out;
    out.x = A.x + t * dx;
    out.y = A.y + t * dy;
    out.z = std::fabs(dx * py - dy * px) / std::sqrt(norm2);
    return out;
}

bool MathUtil::invertMatrix4(const float* mf, float* out) {
    double m[16], inv[16];
    for (int i = 0; i < 16; ++i) m[i] = mf[i];
    if (!invertMatrix4(m, inv)) return false;
    float result[16];
    for (int i = 0; i < 16; ++i) {
        result[i] = float(inv[i]);
        if (!std::isfinite(result[i])) return false;
    }
    for (int i = 0; i < 16; ++i) out[i] = result[i];
    return true;
}

bool MathUtil::invertMatrix4(const double* m, double* out) {
    double inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0 || !std::isfinite(det)) return false;
    for (int i = 0; i < 16; ++i) {
        inv[i] /= det;
        if (!std::isfinite(inv[i])) return false;
    }
    for (int i = 0; i < 16; ++i) out[i] = inv[i];
    return true;
}

}  // namespace veldkit
