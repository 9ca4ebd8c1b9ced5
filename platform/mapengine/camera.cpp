/*
 * Converts between latitude/longitude, a square Web Mercator world and screen pixels, for a
 * perspective camera that can turn and tilt. World y grows southward, but the matrices work on (x,
 * -y), so y is negated on the way in and again on the way out. Both screen conversions build the
 * same projection-times-view product, one applying it and the other inverting it, which keeps them
 * consistent. Nothing is cached: each call works from the camera's current fields.
 */
#include "camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mapengine {

namespace {
constexpr double kPi = 3.14159265358979323846;
// World units per radian of longitude: a full turn of 2 pi spans kWorldSize.
constexpr double kK = kWorldSize / (2 * kPi);

void identity(double m[16]) {
    std::memset(m, 0, sizeof(double) * 16);
    m[0] = m[5] = m[10] = m[15] = 1;
}
}  // namespace

void latLngToWorldPoint(double lat, double lng, double* x, double* y) {
    lng = std::clamp(lng, -180.0, 180.0);
    // The logarithm below diverges at the poles, so latitude stops just inside the square's edge.
    // Latitude 0, longitude 0 lands in the middle, 134217728 on both axes.
    lat = std::clamp(lat, -85.05, 85.05);
    double lam = lng * kPi / 180, phi = lat * kPi / 180;
    double s = std::sin(phi);
    *x = (lam + kPi) * kK;
    *y = (kPi - 0.5 * std::log((1 + s) / (1 - s))) * kK;
}

void worldPointToLatLng(double x, double y, double* lat, double* lng) {
    *lng = (x / kK - kPi) * 180 / kPi;
    *lat = (2 * std::atan(std::exp(kPi - y / kK)) - kPi / 2) * 180 / kPi;
}

// Computes a * b, so b acts on a vector first. The product is built in r because callers pass one
// array as both input and output, as viewMatrix does with tmp.
void mat4Multiply(const double a[16], const double b[16], double out[16]) {
    double r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    std::memcpy(out, r, sizeof(r));
}

// Divides the matrix of cofactors by the determinant. On false, out is left untouched and the
// caller needs its own fallback.
bool mat4Invert(const double m[16], double out[16]) {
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
    double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0 || !std::isfinite(det)) return false;
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
    return true;
}

// At zoom 20 and density 1 a pixel is one unit; zoom 3 gives 2^17 = 131072 units, and density 2
// halves that.
double Camera::unitsPerPixel() const { return std::pow(2.0, 20.0 - zoom) / density; }

// The distance at which the screen height fills the field of view: tan(kFovY / 2) is 1/3, so a
// height of 600 gives 900 pixels, then scaled to world units.
double Camera::distance() const { return 0.5 * height / std::tan(kFovY / 2) * unitsPerPixel(); }

void Camera::viewMatrix(double out[16]) const {
    const double t = tilt * kPi / 180, r = rotate * kPi / 180;
    double trans[16], rz[16], rx[16], back[16], tmp[16];
    identity(trans);
    trans[12] = -centerX;
    trans[13] = centerY;  // works on (x, -y): -(-centerY)
    identity(rz);         // a heading turned clockwise turns the map counter-clockwise on screen
    rz[0] = std::cos(r);
    rz[1] = std::sin(r);
    rz[4] = -std::sin(r);
    rz[5] = std::cos(r);
    identity(rx);  // rotation about x by -tilt: north goes away from the camera
    rx[5] = std::cos(-t);
    rx[6] = std::sin(-t);
    rx[9] = -std::sin(-t);
    rx[10] = std::cos(-t);
    identity(back);
    back[14] = -distance();
    // Order matters: centre to origin, heading, tilt, then step back. Swapping heading and tilt
    // would tilt about the map's x axis instead of the screen's.
    mat4Multiply(rz, trans, tmp);
    mat4Multiply(rx, tmp, tmp);
    mat4Multiply(back, tmp, out);
}

void Camera::projectionMatrix(double out[16]) const {
    const double d = distance();
    // Both planes scale with the distance, so zooming does not push the map centre out of the
    // depth range.
    const double n = d * 0.01, f = d * 4.0;
    const double ft = 1.0 / std::tan(kFovY / 2);
    const double aspect = double(width) / double(height);
    std::memset(out, 0, sizeof(double) * 16);
    out[0] = ft / aspect;
    out[5] = ft;
    out[10] = (f + n) / (n - f);
    out[11] = -1;
    out[14] = 2 * f * n / (n - f);
}

void Camera::worldToScreen(double x, double y, double* sx, double* sy) const {
    double v[16], p[16], m[16];
    viewMatrix(v);
    projectionMatrix(p);
    mat4Multiply(p, v, m);
    // The point lies on the plane z = 0, so the matrix's third column drops out.
    const double px = x, py = -y;
    double cx = m[0] * px + m[4] * py + m[12];
    double cy = m[1] * px + m[5] * py + m[13];
    double cw = m[3] * px + m[7] * py + m[15];
    *sx = (cx / cw + 1) * 0.5 * width;
    *sy = (1 - cy / cw) * 0.5 * height;
}

void Camera::screenToWorld(double sx, double sy, double* x, double* y) const {
    double v[16], p[16], m[16], inv[16];
    viewMatrix(v);
    projectionMatrix(p);
    mat4Multiply(p, v, m);
    if (!mat4Invert(m, inv)) {
        *x = centerX;
        *y = centerY;
        return;
    }
    const double nx = 2 * sx / width - 1, ny = 1 - 2 * sy / height;
    double pts[2][3];
    // Unprojects the pixel at the near and far planes, giving two world points on its ray.
    for (int k = 0; k < 2; ++k) {
        const double nz = k == 0 ? -1 : 1;
        double w = inv[3] * nx + inv[7] * ny + inv[11] * nz + inv[15];
        for (int i = 0; i < 3; ++i)
            pts[k][i] = (inv[i] * nx + inv[4 + i] * ny + inv[8 + i] * nz + inv[12 + i]) / w;
    }
    const double dz = pts[1][2] - pts[0][2];
    // Fraction of the way from near to far point where z reaches 0. Without tilt the points lie at
    // 0.99 and -3 distances, so t is 0.99 / 3.99, about 0.25.
    double t = dz != 0 ? -pts[0][2] / dz : -1;
    // Above the horizon the ray never meets the plane: take the far point's foot instead.
    if (!(t >= 0)) t = 1;
    const double wx = pts[0][0] + (pts[1][0] - pts[0][0]) * t;
    const double wy = pts[0][1] + (pts[1][1] - pts[0][1]) * t;
    *x = wx;
    *y = -wy;
}

double Camera::sightHeight() const {
    const double t = tilt * kPi / 180;
    // gamma is the angle from the vertical to a ground point kSightFactor distances away; less the
    // tilt, it is the angle above the view axis. At tilt 60 that is 70.5 - 60 = 10.5 degrees, ndc
    // is about 0.56, and a 600 pixel screen shows map in its lower 467 pixels.
    const double gamma = std::acos(std::cos(t) / kSightFactor);
    const double betaMax = gamma - t;
    const double ndc = std::tan(betaMax) / std::tan(kFovY / 2);
    if (ndc >= 1) return height;
    return std::max(0.0, height * (ndc + 1) * 0.5);
}

}  // namespace mapengine
